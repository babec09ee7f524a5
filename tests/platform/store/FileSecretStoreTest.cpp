#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/store/FileSecretStore.h"
#include "tests/platform/store/NumberedItem.h"
#include "tests/platform/store/TemporaryDirectory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::itemNumbered;
using test::numberOfWholeItem;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Restores the process's umask when done.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

// Sets or clears one environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      saved_ = old;
    }
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnvironment() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FileSecretStoreTest, FolderIsPrivateAndItemsAreOwnerOnly) {
  test::TemporaryDirectory root;
  const ScopedUmask permissive(0);
  const fs::path folder = root.path() / "data" / "dajo" / "keychain";
  FileSecretStore store(folder);

  ASSERT_TRUE(store.setString("dajo_current_user", "{}"));
  ASSERT_TRUE(store.setString("dajo_current_user", "{\"user_id\":1}"));
  ASSERT_TRUE(store.setString("dajo_device_uuid", "ABC"));
  EXPECT_EQ(modeOf(folder), 0700u);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{".lock", "dajo_current_user", "dajo_device_uuid"}));

  // A folder someone opened up is made private again.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(store.getString("dajo_device_uuid"));
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(FileSecretStoreTest, KeysBecomeFileNamesInsideTheFolderOnly) {
  struct Case {
    const char* key;
    const char* fileName;
  };
  const Case cases[] = {
      {"dajo_current_user", "dajo_current_user"},
      {"A-z_09", "A-z_09"},
      {"../up", "%2E%2E%2Fup"},
      {"/etc/passwd", "%2Fetc%2Fpasswd"},
      {".", "%2E"},
      {"a%2F", "a%252F"},
      {"键", "%E9%94%AE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileSecretStore::fileNameForKey(c.key), c.fileName) << c.key;
  }

  test::TemporaryDirectory root;
  FileSecretStore store(root.path() / "keychain");
  for (const auto& c : cases) {
    ASSERT_TRUE(store.setString(c.key, c.key));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
}

TEST(FileSecretStoreTest, DefaultFolderIsInTheUsersDataFolder) {
  const ScopedEnvironment home("HOME", "/home/someone");
  {
    const ScopedEnvironment xdg("XDG_DATA_HOME", "/var/data");
    EXPECT_EQ(FileSecretStore::defaultDirectory("dajo"), fs::path("/var/data/dajo/keychain"));
  }
  {
    const ScopedEnvironment xdg("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(FileSecretStore::defaultDirectory("dajo"),
              fs::path("/home/someone/.local/share/dajo/keychain"));
  }
  const ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(FileSecretStore::defaultDirectory("dajo"),
            fs::path("/home/someone/.local/share/dajo/keychain"));
  EXPECT_EQ(FileSecretStore::defaultDirectory("../x"),
            fs::path("/home/someone/.local/share/%2E%2E%2Fx/keychain"));
}

TEST(FileSecretStoreTest, UnusableFolderFailsEveryOperation) {
  test::TemporaryDirectory root;
  const fs::path file = root.path() / "file";
  std::ofstream(file) << "x";
  const fs::path link = root.path() / "link";
  fs::create_directory_symlink(root.path(), link);

  // A regular file, a symbolic link instead of our own folder, and no folder at all.
  for (const fs::path& folder : {file, link, fs::path()}) {
    FileSecretStore store(folder);
    EXPECT_FALSE(store.setString("k", "v")) << folder;
    EXPECT_FALSE(store.getData("k")) << folder;
    EXPECT_FALSE(store.remove("k")) << folder;
  }
}

TEST(FileSecretStoreTest, WritersInSeveralProcessesNeverTearAnItem) {
  test::TemporaryDirectory root;
  const fs::path folder = root.path() / "keychain";
  constexpr int kWriters = 2;
  constexpr std::uint32_t kWrites = 60;
  pid_t writers[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    writers[w] = fork();
    if (writers[w] == 0) {
      FileSecretStore store(folder);
      for (std::uint32_t n = 0; n < kWrites; ++n) {
        if (!store.setData("item", itemNumbered(w * 1000 + n))) {
          _exit(1);
        }
      }
      _exit(0);
    }
  }
  FileSecretStore store(folder);
  int torn = 0;
  int done = 0;
  while (done < kWriters) {
    if (const auto item = store.getData("item"); item && !numberOfWholeItem(*item)) {
      ++torn;
    }
    int status = 0;
    for (int w = 0; w < kWriters; ++w) {
      if (writers[w] > 0 && waitpid(writers[w], &status, WNOHANG) == writers[w]) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        writers[w] = -1;
        ++done;
      }
    }
  }
  EXPECT_EQ(torn, 0);
  const auto last = store.getData("item");
  ASSERT_TRUE(last);
  EXPECT_TRUE(numberOfWholeItem(*last));
}

}  // namespace
}  // namespace platform
