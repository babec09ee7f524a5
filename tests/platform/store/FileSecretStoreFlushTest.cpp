#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/store/FileSecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

enum class Failing { nothing, files, folders };
std::atomic<Failing> failing{Failing::nothing};

}  // namespace

// Stands in for the C library's fsync in this program, which links the store statically: the
// kind of descriptor asked for fails as a disk that lost a write does (EIO), every other call
// is the real one.
extern "C" int fsync(int fd) {
  const Failing now = failing.load();
  struct stat info {};
  if (now != Failing::nothing && fstat(fd, &info) == 0 &&
      S_ISDIR(info.st_mode) == (now == Failing::folders)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(FileSecretStoreFlushTest, ResultsSayWhetherTheItemChangedAndTheLogWhetherItIsDurable) {
  struct Case {
    const char* name = "";
    Failing failing = Failing::nothing;
    bool remove = false;
    bool result = false;
    std::optional<std::string> left;
    const char* logged = nullptr;
  };
  const Case cases[] = {
      // The rename has put the new item in place: it is saved, only its durability is in doubt.
      {"folder flush after a save", Failing::folders, false, true, "new",
       "could not be flushed after saving \"k\" (Input/output error)"},
      {"folder flush after a removal", Failing::folders, true, true, std::nullopt,
       "could not be flushed after removing \"k\" (Input/output error)"},
      // The new bytes never reached the disk: nothing is renamed, the old item stays.
      {"file flush before the rename", Failing::files, false, false, "old", nullptr},
  };
  for (const auto& c : cases) {
    test::TemporaryDirectory root;
    const fs::path folder = root.path() / "keychain";
    FileSecretStore store(folder);
    ASSERT_TRUE(store.setString("k", "old"));
    const testing_support::LogCapture log;

    failing = c.failing;
    const bool result = c.remove ? store.remove("k") : store.setString("k", "new");
    failing = Failing::nothing;

    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(store.getString("k"), c.left) << c.name;
    EXPECT_FALSE(fs::exists(folder / "k.tmp")) << c.name;
    const auto lines = log.lines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0].message, "secret store folder " + folder.string() + " " + c.logged +
                                      "; the change may not survive a power loss")
          << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform
