#include "PortLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using swiftsim::PlaceLink;
using swiftsim::RemoveLinkIfOurs;
using swiftsim::ResolvePortsDir;

TEST(PortsDir, FromTheEnvironmentElseARuntimeOrTemporaryFolder) {
    EXPECT_EQ(ResolvePortsDir("/x/ports", "/run/user/7", 7).Path, "/x/ports");
    EXPECT_TRUE(ResolvePortsDir("/x/ports", nullptr, 7).FromEnvironment);
    EXPECT_EQ(ResolvePortsDir(nullptr, "/run/user/7", 7).Path, "/run/user/7/qs540-ports");
    EXPECT_EQ(ResolvePortsDir("", "/run/user/7", 7).Path, "/run/user/7/qs540-ports");
    EXPECT_EQ(ResolvePortsDir(nullptr, "", 7).Path, "/tmp/qs540-ports-7");
    EXPECT_FALSE(ResolvePortsDir(nullptr, nullptr, 7).FromEnvironment);
}

class PortLink : public ::testing::Test {
  protected:
    void SetUp() override {
        Root =
            fs::temp_directory_path() /
            ("swiftsim-link-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Root);
        Dir = (Root / "a" / "ports").string();  // does not exist yet
        Link = Dir + "/COM4";
    }
    void TearDown() override { fs::remove_all(Root); }

    fs::path Root;
    std::string Dir;
    std::string Link;
};

TEST_F(PortLink, CreatesTheFolderAndTheLink) {
    const auto R = PlaceLink(Dir, "COM4", "/dev/pts/77");
    ASSERT_EQ(R.Error, "");
    EXPECT_EQ(R.Path, Link);
    EXPECT_FALSE(R.Replaced);
    EXPECT_EQ(fs::read_symlink(Link), "/dev/pts/77");
    // Nothing else is left in the folder (no temporary name).
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(PortLink, ReplacesAStaleLink) {
    fs::create_directories(Dir);
    fs::create_symlink("/dev/pts/1", Link);
    const auto R = PlaceLink(Dir, "COM4", "/dev/pts/2");
    ASSERT_EQ(R.Error, "");
    EXPECT_TRUE(R.Replaced);
    EXPECT_EQ(fs::read_symlink(Link), "/dev/pts/2");
}

TEST_F(PortLink, LeavesAnythingButALinkAlone) {
    fs::create_directories(Dir);
    std::ofstream(Link) << "keep me";
    const auto File = PlaceLink(Dir, "COM4", "/dev/pts/2");
    EXPECT_TRUE(File.Path.empty());
    EXPECT_NE(File.Error.find("not a symbolic link"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Link)));
    fs::remove(Link);

    fs::create_directory(Link);
    EXPECT_FALSE(PlaceLink(Dir, "COM4", "/dev/pts/2").Error.empty());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Link)));
}

TEST_F(PortLink, FolderThatCannotBeCreated) {
    fs::create_directories(Root);
    std::ofstream(Root / "a") << "a file where the folder should be";
    EXPECT_NE(PlaceLink(Dir, "COM4", "/dev/pts/2").Error.find("ports folder"), std::string::npos);
}

TEST_F(PortLink, RemovesOnlyItsOwnLink) {
    ASSERT_EQ(PlaceLink(Dir, "COM4", "/dev/pts/5").Error, "");
    RemoveLinkIfOurs(Link, "/dev/pts/6");  // taken over by another simulator meanwhile
    EXPECT_TRUE(fs::is_symlink(Link));
    RemoveLinkIfOurs(Link, "/dev/pts/5");
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link)));
}

}  // namespace
