// The program loads the stack library by file name and refuses it when any of the 24 entry points
// is missing, so the built library is loaded here the same way.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "klxwin/KorvelComInterface.h"

namespace {

TEST(KorvelComExports, AllEntryPointsResolveByName) {
    void* Library = dlopen(KORVELCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << dlerror();
    for (const char* Name : KorvelComEntryPointNames)
        EXPECT_NE(dlsym(Library, Name), nullptr) << Name << " is not exported";
    // The entry points work through a plain symbol lookup, as the program calls them.
    auto GetVersion =
        reinterpret_cast<TKorvelCom_GetVersion>(dlsym(Library, "KorvelCom_GetVersion"));
    ASSERT_NE(GetVersion, nullptr);
    EXPECT_EQ(GetVersion() >> 24, 1u);
    dlclose(Library);
}

}  // namespace
