// The library that ships exports its eight entry points and nothing else: no testing hook can
// reach the display from code in the program's process.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(LegalExports, ExactlyTheEightEntryPoints) {
#ifndef __linux__
    GTEST_SKIP() << "reads the ELF dynamic symbol table with nm";
#else
    const std::string command =
        std::string("nm -D --defined-only --format=posix '") + LEGALQS540_SHIPPED_FILE + "'";
    FILE* nm = ::popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        const std::string text(line);
        exported.insert(text.substr(0, text.find(' ')));
    }
    ASSERT_EQ(::pclose(nm), 0) << command;
    const std::set<std::string> entryPoints = {
        "LegalQS540_Init",          "LegalQS540_WriteAdjustmentCounter",
        "LegalQS540_WriteUnit",     "LegalQS540_WriteDivision",
        "LegalQS540_WriteCapacity", "LegalQS540_WriteChecksum",
        "LegalQS540_WriteData",     "LegalQS540_ShowInfo",
    };
    EXPECT_EQ(exported, entryPoints);
#endif
}

}  // namespace
