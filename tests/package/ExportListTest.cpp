// The Windows export list of the simulated stack library (korvelCom.def) against the stack
// contract and the control functions. A Windows build cannot run here, so the list is read as
// text: each of the 24 entry points and each control function must be in it, and nothing else;
// every name it exports must also be exported by the library built here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "klxwin/KorvelComInterface.h"

namespace {

std::string ReadText(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The names after EXPORTS, comments (from ';') dropped.
std::multiset<std::string> DefExports(const std::string& text) {
    std::multiset<std::string> names;
    std::istringstream lines(text);
    std::string line;
    bool inExports = false;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "EXPORTS") {
            inExports = true;
        } else if (word == "LIBRARY" || word == "NAME") {
            inExports = false;
        } else if (inExports) {
            names.insert(word);
        }
    }
    return names;
}

std::set<std::string> ControlFunctionsDeclared(const std::string& header) {
    std::set<std::string> names;
    const std::regex declaration(R"(KORVELSIM_EXPORT[^;(\n]*\b(KorvelSim_\w+)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

class ExportList : public ::testing::Test {
  protected:
    const std::multiset<std::string> Exports = DefExports(ReadText(KORVELCOM_DEF_FILE));
};

TEST_F(ExportList, HoldsEveryEntryPointAndControlFunctionOnce) {
    std::set<std::string> expected(std::begin(KorvelComEntryPointNames),
                                   std::end(KorvelComEntryPointNames));
    ASSERT_EQ(expected.size(), 24u);
    const std::set<std::string> controls = ControlFunctionsDeclared(ReadText(KORVELSIM_HEADER));
    ASSERT_FALSE(controls.empty()) << "no control functions found in " << KORVELSIM_HEADER;
    expected.insert(controls.begin(), controls.end());

    for (const std::string& name : expected)
        EXPECT_EQ(Exports.count(name), 1u) << name << " must be exported once by the .def file";
    for (const std::string& name : Exports)
        EXPECT_TRUE(expected.count(name)) << name << " is in the .def file but not in the contract";
}

TEST_F(ExportList, NamesWhatTheBuiltLibraryExports) {
    void* library = dlopen(KORVELCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : Exports)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name << " is not in the library";
    dlclose(library);
}

TEST(DefExportsReader, TakesOnlyTheNamesUnderExports) {
    const auto names =
        DefExports("; comment KorvelCom_Init\nLIBRARY korvelCom\nEXPORTS\n  A ; why\n\n  B\n;C\n");
    EXPECT_EQ(names, (std::multiset<std::string>{"A", "B"}));
}

}  // namespace
