// The scenario reader's limits and strictness: nesting, size, numbers and KLUIDs, and messages
// that stay on one line whatever the text holds.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SimClient.h"

namespace simtest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ScenarioReaderTest : public SimTest {
  protected:
    // The message of a refused text; empty when it was taken.
    static std::string Refusal(const std::string& Text) {
        KorvelSim_Reset();
        ::testing::internal::CaptureStderr();
        const auto Result = KorvelSim_LoadScenario(Text.c_str());
        const std::string Printed = ::testing::internal::GetCapturedStderr();
        if (Result == 0) return {};
        EXPECT_EQ(Result, 202u);
        EXPECT_EQ(Printed, std::string(KorvelSim_LastScenarioError()) + "\n");
        return KorvelSim_LastScenarioError();
    }
};

std::string Nested(int Levels) {
    return "{\n\"faults\": " + std::string(Levels - 1, '[') + std::string(Levels - 1, ']') + "}";
}

TEST_F(ScenarioReaderTest, RefusesWithTheLineAndOneLineMessage) {
    struct Case {
        const char* Name;
        std::string Text;
        const char* Line;  // empty: no line to name
        const char* Problem;
    } const Cases[] = {
        {"nesting at the limit is read", Nested(32), "line 2", "expected an object, found array"},
        {"nesting past the limit", Nested(33), "line 2", "nested deeper than 32 levels"},
        {"brackets without end", "[\n" + std::string(200000, '['), "line 2",
         "nested deeper than 32 levels"},
        {"kluid class wraps", "{\"devices\": [\n{\"kluid\": \"4294967496-2-7\"}]}", "line 2",
         "out of range (class and model 0..255"},
        {"kluid part above 64 bits",
         "{\"devices\": [{\"kluid\": \"200-99999999999999999999999-7\"}]}", "line 1",
         "out of range"},
        {"kluid with sign", "{\"devices\": [{\"kluid\": \"-4294967096-2-7\"}]}", "line 1",
         "is no KLUID"},
        {"kluid with blank", "{\"devices\": [{\"kluid\": \" 200-2-7\"}]}", "line 1", "is no KLUID"},
        {"kluid with tail", "{\"devices\": [{\"kluid\": \"200-2-7x\"}]}", "line 1", "is no KLUID"},
        {"number overflow", "{\"latency_ms\":\n\n1e400}", "line 3", "number overflow"},
        {"minus zero out of range", "{\"scale\": {\n\"division\": -0}}", "line 2",
         "value 0 out of range (1..255)"},
        {"negative number", "{\"scale\": {\n\"unit\": -3}}", "line 2", "value -3 out of range"},
        {"key with line breaks", "{\"scale\": {\"uni\\nt\\r\": 0}}", "line 1",
         "unknown key \"uni\\nt\\r\" (at /scale/uni\\nt\\r)"},
        {"choice with control bytes", "{\"faults\": [{\"action\": \"x\\u0001y\\ty\"}]}", "line 1",
         "\"x\\x01y\\ty\" is not one of"},
        {"text too large", "{}" + std::string(1024 * 1024, ' '), "",
         "too large: 1048578 bytes, a scenario holds at most 1048576"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Error = Refusal(C.Text);
        ASSERT_FALSE(Error.empty());
        EXPECT_THAT(Error, HasSubstr("korvelCom: bad scenario text"));
        if (*C.Line)
            EXPECT_THAT(Error, HasSubstr(std::string(", ") + C.Line + ": "));
        else
            EXPECT_THAT(Error, Not(HasSubstr(", line")));
        EXPECT_THAT(Error, HasSubstr(C.Problem));
        EXPECT_EQ(Error.find_first_of("\r\n"), std::string::npos) << Error;
    }
}

TEST_F(ScenarioReaderTest, TakesMinusZeroAsZeroAndAWholeKluid) {
    for (const char* Text :
         {R"({"scale": {"unit": -0, "mode": -0}})",
          R"({"devices": [{"kluid": "255-255-65535"}, {"kluid": "0x01000000"}]})",
          R"({"faults": [{"action": "silent", "index": 0, "subindex": -0}]})"}) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(Refusal(Text), "");
    }
}

TEST_F(ScenarioReaderTest, FileLargerThanAScenarioIsRefusedWithoutReadingItAll) {
    const std::string Large = ::testing::TempDir() + "korvelsim_large.json";
    std::ofstream(Large, std::ios::binary) << "{}" << std::string(2 * 1024 * 1024, ' ');
    // An endless device would never end a whole-file read.
    for (const std::string& Path : {Large, std::string("/dev/zero")}) {
        SCOPED_TRACE(Path);
        setenv("KORVELCOM_SCENARIO", Path.c_str(), 1);
        KorvelSim_Reset();
        SimClient Client;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Client.Start(), 0u);
        const std::string Error = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(Error, HasSubstr("file \"" + Path + "\": too large: more than 1048576 bytes"));
        EXPECT_EQ(std::count(Error.begin(), Error.end(), '\n'), 1) << Error;
        Run(1000);
        EXPECT_THAT(Client.StackErrors, ::testing::ElementsAre(202u));
    }
    unsetenv("KORVELCOM_SCENARIO");
    std::remove(Large.c_str());
}

}  // namespace
}  // namespace simtest
