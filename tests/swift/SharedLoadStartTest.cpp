#include "SharedLoadStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

using korvelsim::ParseLoadStart;
using korvelsim::ShareLoadStart;

constexpr std::int64_t kNow = 1'700'000'000'000;

class SharedLoadStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Root = fs::temp_directory_path() /
               ("korvelsim-start-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Root);
        Folder = (Root / "ports").string();  // does not exist yet
        File = Folder + "/load-start";
    }
    void TearDown() override { fs::remove_all(Root); }

    void Write(const std::string& Text) {
        fs::create_directories(Folder);
        std::ofstream(File, std::ios::binary) << Text;
        fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string Read() const {
        std::ifstream In(File, std::ios::binary);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    fs::path Root;
    std::string Folder;
    std::string File;
};

TEST_F(SharedLoadStartTest, TheFirstRecordsThePresentAndEveryLaterOneTakesIt) {
    const auto First = ShareLoadStart(Folder, std::nullopt, kNow);
    EXPECT_EQ(First.StartMs, kNow);
    EXPECT_TRUE(First.Recorded);
    EXPECT_TRUE(First.Warnings.empty());
    EXPECT_EQ(Read(), std::to_string(kNow) + "\n");
    // Private: the folder made for it and the file.
    EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const auto Later = ShareLoadStart(Folder, std::nullopt, kNow + 20000);
    EXPECT_EQ(Later.StartMs, kNow);
    EXPECT_TRUE(Later.Warnings.empty());
    EXPECT_EQ(Read(), std::to_string(kNow) + "\n");
}

TEST_F(SharedLoadStartTest, AnExplicitStartIsUsedAndRecordedForLaterOnes) {
    Write("1000\n");
    const auto Given = ShareLoadStart(Folder, kNow - 5000, kNow);
    EXPECT_EQ(Given.StartMs, kNow - 5000);
    EXPECT_TRUE(Given.Recorded);
    EXPECT_EQ(ShareLoadStart(Folder, std::nullopt, kNow + 1).StartMs, kNow - 5000);
}

TEST_F(SharedLoadStartTest, AMalformedStartOfOursIsReplacedWithAWarning) {
    for (const std::string& Text : std::vector<std::string>{
             "", "\n", "abc", "12 34", "-5", "+5", "1e3", "1700000000000\n\n", " 1700000000000",
             "99999999999999999999999", std::to_string(kNow + 2LL * 24 * 3600 * 1000)}) {
        SCOPED_TRACE(Text);
        Write(Text);
        const auto Result = ShareLoadStart(Folder, std::nullopt, kNow);
        EXPECT_EQ(Result.StartMs, kNow);
        ASSERT_EQ(Result.Warnings.size(), 1u);
        EXPECT_NE(Result.Warnings[0].find("holds no load start"), std::string::npos);
        EXPECT_EQ(Read(), std::to_string(kNow) + "\n");
    }
    EXPECT_EQ(ParseLoadStart("1700000000000\n", kNow), kNow);
    EXPECT_EQ(ParseLoadStart("0", kNow), 0);
}

TEST_F(SharedLoadStartTest, AFileNotOursOrOpenToOthersIsIgnoredAndLeftAlone) {
    struct Case {
        const char* Name;
        void (*Make)(const std::string& File, const std::string& Folder);
    };
    const Case Cases[] = {
        {"symbolic link",
         [](const std::string& File, const std::string& Folder) {
             std::ofstream(Folder + "/elsewhere") << "1000\n";
             fs::create_symlink(Folder + "/elsewhere", File);
         }},
        {"folder", [](const std::string& File, const std::string&) { fs::create_directory(File); }},
        {"writable by the group",
         [](const std::string& File, const std::string&) {
             std::ofstream(File) << "1000\n";
             ::chmod(File.c_str(), 0620);
         }},
        {"another user's",
         [](const std::string& File, const std::string&) {
             std::ofstream(File) << "1000\n";
             ::chmod(File.c_str(), 0600);
             if (::chown(File.c_str(), 65534, 65534) != 0) {
             }
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (std::string(C.Name) == "another user's" && ::geteuid() != 0) continue;
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        fs::permissions(Folder, fs::perms::owner_all);
        C.Make(File, Folder);
        const auto Result = ShareLoadStart(Folder, std::nullopt, kNow);
        EXPECT_EQ(Result.StartMs, kNow);
        EXPECT_FALSE(Result.Recorded);
        EXPECT_EQ(Result.Warnings.size(), 1u);
        const auto Status = fs::symlink_status(File);
        EXPECT_TRUE(fs::exists(Status));
        if (fs::is_regular_file(Status)) {
            EXPECT_EQ(Read(), "1000\n");
        }
    }
}

TEST_F(SharedLoadStartTest, AFolderOthersMayWriteIsNotUsed) {
    fs::create_directories(Folder);
    ::chmod(Folder.c_str(), 0777);
    const auto Result = ShareLoadStart(Folder, std::nullopt, kNow);
    EXPECT_EQ(Result.StartMs, kNow);
    EXPECT_FALSE(Result.Recorded);
    EXPECT_EQ(Result.Warnings.size(), 1u);
    EXPECT_FALSE(fs::exists(File));
}

}  // namespace
