#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/kly/ends/PseudoTerminal.h"
#include "tools/kly/ends/PtySymlink.h"

namespace kly::tool {
namespace {

namespace fs = std::filesystem;

class PtySymlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) /
             ("ptylink-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    link = (folder / "ttyBLE").string();
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string target(const std::string& path) { return fs::read_symlink(path).string(); }

  fs::path folder;
  std::string link;
  PseudoTerminal pty;
};

TEST_F(PtySymlinkTest, PointsAtThePseudoTerminalUntilItEnds) {
  {
    const PtySymlink made(link, pty.path());
    EXPECT_EQ(target(link), pty.path());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(PtySymlinkTest, ReplacesOnlyAStaleLinkToAPseudoTerminal) {
  fs::create_symlink("/dev/pts/987654", link);  // left by a kly that was killed
  {
    const PtySymlink made(link, pty.path());
    EXPECT_EQ(target(link), pty.path());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A kly killed with its link in place, and the next one given the same terminal back: the link
// points at a terminal in use, its own.
TEST_F(PtySymlinkTest, ReplacesAStaleLinkToItsOwnTerminal) {
  fs::create_symlink(pty.path(), link);
  {
    const PtySymlink made(link, pty.path());
    EXPECT_EQ(target(link), pty.path());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// The killed kly's terminal given out again to a program that is no kly (a shell, another
// test): the link is stale all the same.
TEST_F(PtySymlinkTest, ReplacesAStaleLinkToATerminalNoKlyServes) {
  const PseudoTerminal other;
  fs::create_symlink(other.path(), link);
  const PtySymlink made(link, pty.path());
  EXPECT_EQ(target(link), pty.path());
}

TEST_F(PtySymlinkTest, RefusesAnythingElseAndLeavesItAlone) {
  const PseudoTerminal other;
  const PtySymlink theirs((folder / "theirs").string(), other.path());  // another kly's
  const auto file = (folder / "file").string();
  std::ofstream(file) << "keep";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"file", [&] { std::ofstream(link) << "keep"; }},
      {"folder", [&] { fs::create_directory(link); }},
      {"link elsewhere", [&] { fs::create_symlink(file, link); }},
      {"link to a running kly's terminal", [&] { fs::create_symlink(other.path(), link); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(link);
    c.make();
    const auto before = fs::symlink_status(link).type();
    EXPECT_THROW(PtySymlink(link, pty.path()), std::runtime_error) << c.what;
    EXPECT_EQ(fs::symlink_status(link).type(), before) << c.what;
  }
  EXPECT_EQ(target(link), other.path());
  EXPECT_EQ(fs::directory_iterator(folder) != fs::directory_iterator(), true);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
      << "nothing made aside is left";
}

TEST_F(PtySymlinkTest, LeavesWhatSomeoneElsePutInItsPlace) {
  {
    const PtySymlink made(link, pty.path());
    fs::remove(link);
    std::ofstream(link) << "theirs";
  }
  EXPECT_TRUE(fs::is_regular_file(link));
}

}  // namespace
}  // namespace kly::tool
