/*
 * Exercises the file-based secret store against a real temporary folder: permissions, planted
 * items, size bound, key encoding, default location, unusable folders and concurrent writers. Most
 * tests save or plant something, then compare what the store returns with what lies on disk and,
 * where an item or folder is rejected or repaired, with the exact log line. The helper classes
 * change process-wide state, the umask and environment variables, and put it back when their scope
 * ends.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "platform/store/FileSecretStore.h"
#include "tests/platform/store/NumberedItem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::itemNumbered;
using test::numberOfWholeItem;

// Uses lstat, so a symbolic link would be judged itself and not its target. The mask drops the
// file type and keeps the permission and special bits: 0100600 becomes 0600.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Restores the process's umask when done.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, so one call both sets the new one and yields the value to
  // restore.
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

// Sets or clears one environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may not stay valid
    // once the variable is changed.
    if (const char* old = std::getenv(name)) {
      saved_ = old;
    }
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that was not set before is unset again, not left as an empty string.
  ~ScopedEnvironment() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FileSecretStoreTest, FolderIsPrivateAndItemsAreOwnerOnly) {
  test::TemporaryDirectory root;
  // With a mask of 0 nothing is stripped from the modes asked for, so the 0700 and 0600 expected
  // below must come from the store itself.
  const ScopedUmask permissive(0);
  const fs::path folder = root.path() / "data" / "dajo" / "keychain";
  FileSecretStore store(folder);

  ASSERT_TRUE(store.setString("dajo_current_user", "{}"));
  // Saving the same key twice covers replacing an item too; the list of names below would show a
  // temporary file left by it.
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

  // A folder someone opened up is made private again, and the log says so.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const testing_support::LogCapture log;
  ASSERT_TRUE(store.getString("dajo_device_uuid"));
  EXPECT_EQ(modeOf(folder), 0700u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "secret store folder " + folder.string() +
                                  " had mode 0777, open to other users; set back to 0700");
}

// The stream is a temporary, closed at the end of its statement, so the content is written before
// the mode changes. The explicit chmod makes the mode independent of the umask.
void writeFile(const fs::path& path, const std::string& content, mode_t mode) {
  std::ofstream(path) << content;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Reads on another thread, so a read that blocks fails the test instead of hanging it.
std::optional<ByteData> readWithin(FileSecretStore& store, const std::string& key,
                                   const fs::path& path) {
  // The lambda borrows the store and key, which is fine because the function does not return
  // before the read ends. Even without get(), the future's destructor would wait for the thread,
  // so a blocked read has to be released first.
  auto reading = std::async(std::launch::async, [&] { return store.getData(key); });
  if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "reading " << path << " blocked";
    // A writer that comes and goes lets a reader blocked on a FIFO go on.
    const FileDescriptor writer(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  return reading.get();
}

TEST(FileSecretStoreTest, AnItemThatIsNotAPrivateFileOfOursIsLoggedAndTakenAsAbsent) {
  test::TemporaryDirectory root;
  const fs::path folder = root.path() / "keychain";
  FileSecretStore store(folder);
  // This save also creates the folder that the cases plant their items in, and gives the link case
  // a valid private target, so only the link itself can be the reason for refusal.
  ASSERT_TRUE(store.setString("mine", "private"));
  const fs::path item = folder / "dajo_current_user";
  const std::string forged = R"({"user_id":666,"token":"forged","email":"x@example.com"})";

  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string problem;
  };
  std::vector<Case> cases = {
      {"a file others may write", [&] { writeFile(item, forged, 0666); },
       "has mode 0666, open to other users"},
      {"a file others may read", [&] { writeFile(item, forged, 0640); },
       "has mode 0640, open to other users"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(item.c_str(), 0600), 0); }, "is not a regular file"},
      {"a folder", [&] { fs::create_directory(item); }, "is not a regular file"},
      {"a link to an item of ours", [&] { fs::create_symlink(folder / "mine", item); },
       "is a symbolic link"},
      {"a file over the size bound",
       [&] { writeFile(item, std::string(FileSecretStore::kMaxItemBytes + 1, 'x'), 0600); },
       "is larger than 1048576 bytes"},
  };
  if (geteuid() == 0) {
    // Only root can give a file away; elsewhere the mode cases above stand for a planted file.
    cases.push_back({"another user's file",
                     [&] {
                       // The mode is the accepted 0600, which leaves the owner as the only thing
                       // wrong with this file.
                       writeFile(item, forged, 0600);
                       ASSERT_EQ(chown(item.c_str(), 65534, 65534), 0);
                     },
                     "belongs to user 65534"});
  }
  for (const auto& c : cases) {
    c.plant();
    const testing_support::LogCapture log;
    EXPECT_EQ(readWithin(store, "dajo_current_user", item), std::nullopt) << c.name;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].message,
              "secret store item \"dajo_current_user\" " + c.problem + "; taken as absent")
        << c.name;
    // Clears the name for the next case, whether it holds a file, FIFO, folder or link. remove_all
    // deletes a link and not its target, which is why "mine" can still be read after the loop.
    fs::remove_all(item);
  }
  EXPECT_EQ(store.getString("mine"), "private");
}

TEST(FileSecretStoreTest, ItemsUpToTheSizeBoundAreKeptLargerOnesRefused) {
  test::TemporaryDirectory root;
  FileSecretStore store(root.path() / "keychain");
  // The bound is inclusive: 1048576 bytes are kept, 1048577 are refused, and the refused save
  // leaves the earlier item readable.
  const ByteData largest(FileSecretStore::kMaxItemBytes, 0x5A);
  ASSERT_TRUE(store.setData("k", largest));
  EXPECT_EQ(store.getData("k"), largest);
  const testing_support::LogCapture log;
  EXPECT_FALSE(store.setData("k", ByteData(FileSecretStore::kMaxItemBytes + 1, 0x5A)));
  EXPECT_EQ(store.getData("k"), largest);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "secret store item \"k\" not saved: larger than 1048576 bytes");
}

TEST(FileSecretStoreTest, KeysBecomeFileNamesInsideTheFolderOnly) {
  struct Case {
    const char* key;
    const char* fileName;
  };
  // Bytes outside letters, digits, "-" and "_" turn into "%" and two hex digits. The percent sign
  // is encoded as well, so the key "a%2F" becomes "a%252F" and cannot collide with "a/", which
  // becomes "a%2F". A non-ASCII character is encoded byte by byte, here as three UTF-8 bytes.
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
  // The root holds just the keychain folder; a key such as "../up" used unencoded would have added
  // a second entry here.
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
  // A null value unsets the variable, so this covers the fallback to HOME when it is missing, as
  // the block above does for a relative path.
  const ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(FileSecretStore::defaultDirectory("dajo"),
            fs::path("/home/someone/.local/share/dajo/keychain"));
  // The application name is encoded like a key, so it cannot climb out of the data folder.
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
    // Removal fails too: it does not report success merely because no such item can be found.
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
    // The children fork before the parent makes its own store, so each process opens the folder
    // for itself. They leave through _exit, which keeps them from running the rest of the test or
    // the parent's exit handlers.
    writers[w] = fork();
    if (writers[w] == 0) {
      FileSecretStore store(folder);
      for (std::uint32_t n = 0; n < kWrites; ++n) {
        // The ranges do not overlap: writer 0 saves 0 to 59, writer 1 saves 1000 to 1059.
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
    // An absent item is not counted as torn, since the parent may read before the first save
    // completes.
    if (const auto item = store.getData("item"); item && !numberOfWholeItem(*item)) {
      ++torn;
    }
    int status = 0;
    for (int w = 0; w < kWriters; ++w) {
      // WNOHANG returns at once while a writer is still running, so the parent keeps reading
      // during the saves. A reaped writer is marked -1 and skipped, because waitpid would take -1
      // to mean any child.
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
