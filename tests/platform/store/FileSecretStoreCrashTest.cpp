// Savers killed in the middle of a save, at the steps that make a save durable and at random
// moments, alone and while a second process saves too: the item read afterwards is always the
// old or the new one whole, exactly the one each step implies.
//
// The steps are found from the test's side: this executable defines fsync, fdatasync, rename and
// renameat, which take precedence over the C library's for the store linked into it, and a saver
// kills itself at the chosen call. KLY_KILLS sets the number of kills, KLY_KILLS_SEED replays a
// run.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "platform/store/FileSecretStore.h"
#include "tests/platform/store/NumberedItem.h"
#include "tests/support/Environment.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// The steps of a save, in order, at which a saver can be stopped.
enum class Step {
  written,       // the temporary file is written, not yet flushed
  flushed,       // it is flushed, not yet renamed over the item
  renamed,       // it replaced the item, the folder is not yet flushed
  folderFlushed  // the save is complete, not yet reported
};

// Set in a saver after fork: it kills itself at `step` of its `save`th save (counting from 1).
struct KillPlan {
  bool armed = false;
  Step step = Step::written;
  int save = 0;
};
KillPlan plan;
int filesFlushed = 0;  // flushes of regular files, one per save

bool isFolder(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

void killHereIf(Step step) {
  if (plan.armed && plan.step == step && filesFlushed == plan.save) {
    kill(getpid(), SIGKILL);
  }
}

template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

int flush(int fd, int (*real)(int)) {
  const bool folder = isFolder(fd);
  if (!folder) {
    ++filesFlushed;
  }
  killHereIf(folder ? Step::renamed : Step::written);
  const int result = real(fd);
  if (folder) {
    killHereIf(Step::folderFlushed);
  }
  return result;
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto* const real = next<int(int)>("fsync");
  return flush(fd, real);
}

extern "C" int fdatasync(int fd) {
  static auto* const real = next<int(int)>("fdatasync");
  return flush(fd, real);
}

extern "C" int renameat(int oldFolder, const char* oldPath, int newFolder,
                        const char* newPath) noexcept {
  killHereIf(Step::flushed);
  static auto* const real = next<int(int, const char*, int, const char*)>("renameat");
  return real(oldFolder, oldPath, newFolder, newPath);
}

extern "C" int rename(const char* oldPath, const char* newPath) noexcept {
  killHereIf(Step::flushed);
  static auto* const real = next<int(const char*, const char*)>("rename");
  return real(oldPath, newPath);
}

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::itemNumbered;

constexpr unsigned long kSeed = 20241225;
constexpr std::size_t kKills = 200;
const std::string kKey = "dajo_current_user";

std::optional<std::uint32_t> numberOfWholeItem(const std::optional<ByteData>& bytes) {
  return bytes ? test::numberOfWholeItem(*bytes) : std::nullopt;
}

// A process saving items `first`, `first` + 1, ... under one key; it reports each completed save
// with one byte on a pipe and runs until it is killed, by us or by its plan.
class Saver {
 public:
  Saver(const fs::path& folder, std::uint32_t first, KillPlan kill) : first_(first) {
    int report[2];
    if (pipe(report) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      plan = kill;
      filesFlushed = 0;
      FileSecretStore store(folder);
      for (std::uint32_t number = first;; ++number) {
        const char done = 1;
        if (!store.setData(kKey, itemNumbered(number)) || write(report[1], &done, 1) != 1) {
          _exit(1);
        }
      }
    }
    close(report[1]);
    report_ = report[0];
  }
  ~Saver() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(report_);
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  // Takes the reports already made, without waiting.
  void drain() {
    const int flags = fcntl(report_, F_GETFL);
    fcntl(report_, F_SETFL, flags | O_NONBLOCK);
    char byte;
    while (read(report_, &byte, 1) == 1) {
      ++reported_;
    }
    fcntl(report_, F_SETFL, flags);
  }
  // Waits for `count` more reports; false when the saver died first or takes over ten seconds
  // for one (a save takes milliseconds).
  bool awaitSaves(int count) {
    for (; count > 0; --count) {
      if (!nextReport()) {
        return false;
      }
      ++reported_;
    }
    return true;
  }
  // Whether the saver dies before it reports another save.
  bool diesBeforeItsNextReport() {
    if (nextReport()) {
      ++reported_;
      return false;
    }
    return true;
  }
  void kill() const { ::kill(pid_, SIGKILL); }
  // Waits for the end of the process and takes its last reports; true when it was killed.
  bool reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    char byte;
    while (read(report_, &byte, 1) == 1) {
      ++reported_;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  // The number of the last save reported, or the one before `first` when none was.
  std::uint32_t lastReported() const { return first_ + reported_ - 1; }
  int reported() const { return reported_; }

 private:
  bool nextReport() const {
    pollfd ready{report_, POLLIN, 0};
    char byte;
    return poll(&ready, 1, 10000) == 1 && read(report_, &byte, 1) == 1;
  }

  const std::uint32_t first_;
  pid_t pid_ = -1;
  int report_ = -1;
  int reported_ = 0;
};

class FileSecretStoreCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seed = testing_support::numberFromEnvironment("KLY_KILLS_SEED", kSeed);
    kills = testing_support::numberFromEnvironment("KLY_KILLS", kKills);
    random.seed(static_cast<std::mt19937::result_type>(seed));
    ASSERT_TRUE(FileSecretStore(folder).setData(kKey, itemNumbered(stored)));
  }

  int between(int low, int high) { return std::uniform_int_distribution(low, high)(random); }
  // A moment somewhere within the next few saves.
  void pause() {
    const timespec delay{0, between(0, 4000) * 1000L};
    nanosleep(&delay, nullptr);
  }

  std::optional<std::uint32_t> storedNumber() {
    return numberOfWholeItem(FileSecretStore(folder).getData(kKey));
  }
  bool temporaryLeft() const {
    return fs::exists(folder / (FileSecretStore::fileNameForKey(kKey) + ".tmp"));
  }

  // After a last save that completes, the folder holds the lock and the item only.
  void expectOnlyTheItemAfterASave() {
    ASSERT_TRUE(FileSecretStore(folder).setData(kKey, itemNumbered(stored + 1)));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{".lock", kKey}));
  }

  test::TemporaryDirectory root;
  const fs::path folder = root.path() / "keychain";
  unsigned long seed = 0;
  std::size_t kills = 0;
  std::mt19937 random;
  std::uint32_t stored = 1;
};

TEST_F(FileSecretStoreCrashTest, AKillAtEachStepOfASaveLeavesExactlyTheItemThatStepImplies) {
  struct Case {
    Step step;
    const char* name;
    bool newItem;  // whether the save being made is the one kept
  };
  const std::array cases = {Case{Step::written, "written, not flushed", false},
                            Case{Step::flushed, "flushed, not renamed", false},
                            Case{Step::renamed, "renamed, folder not flushed", true},
                            Case{Step::folderFlushed, "folder flushed, not reported", true}};
  std::array<std::size_t, cases.size()> done{};
  std::array<std::size_t, cases.size()> temporaries{};
  const std::size_t rounds = std::max<std::size_t>(kills / 2, cases.size());
  for (std::size_t round = 0; round < rounds && !HasFailure(); ++round) {
    const std::size_t c = round % cases.size();
    const int save = between(1, 3);
    SCOPED_TRACE(std::string(cases[c].name) + ", save " + std::to_string(save) + ", round " +
                 std::to_string(round) + ", seed " + std::to_string(seed));
    Saver saver(folder, stored + 1, {true, cases[c].step, save});
    ASSERT_TRUE(saver.awaitSaves(save - 1));
    ASSERT_TRUE(saver.diesBeforeItsNextReport()) << "the save went past the step unstopped";
    ASSERT_TRUE(saver.reap()) << "the saver stopped by itself: a save failed";
    const std::uint32_t expected = saver.lastReported() + (cases[c].newItem ? 1 : 0);
    ASSERT_EQ(storedNumber(), expected);
    stored = expected;
    ++done[c];
    temporaries[c] += temporaryLeft() ? 1 : 0;
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::printf(
        "[kills] seed %lu: %zu killed at \"%s\", %s item kept whole, %zu left a temporary\n", seed,
        done[c], cases[c].name, cases[c].newItem ? "new" : "old", temporaries[c]);
  }
  expectOnlyTheItemAfterASave();
}

TEST_F(FileSecretStoreCrashTest, AKillAtAnyMomentLeavesTheOldOrTheNewItemWhole) {
  std::size_t kept[2] = {};
  const std::size_t rounds = std::max<std::size_t>(kills / 4, 1);
  for (std::size_t round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    Saver saver(folder, stored + 1, {});
    ASSERT_TRUE(saver.awaitSaves(between(0, 3)));
    pause();
    saver.kill();
    ASSERT_TRUE(saver.reap()) << "the saver stopped by itself: a save failed";
    const auto number = storedNumber();
    ASSERT_TRUE(number) << "the item is torn";
    // Every reported save is kept; at most the one after it also completed.
    ASSERT_GE(*number, saver.lastReported());
    ASSERT_LE(*number, saver.lastReported() + 1);
    ++kept[*number - saver.lastReported()];
    stored = *number;
  }
  std::printf("[kills] seed %lu: %zu killed at random moments, old item kept %zu, new %zu\n", seed,
              rounds, kept[0], kept[1]);
  expectOnlyTheItemAfterASave();
}

// Two savers share the lock: one dies inside its save (at a chosen step or a random moment);
// the other must still get the lock and save, and is killed later at a random moment.
TEST_F(FileSecretStoreCrashTest, WhenOneOfTwoSaversIsKilledTheOtherGoesOnAndNothingIsTorn) {
  constexpr std::array steps = {Step::written, Step::flushed, Step::renamed, Step::folderFlushed};
  std::size_t byChoice = 0;
  std::size_t atRandom = 0;
  const std::size_t rounds = std::max<std::size_t>(kills / 8, 1);
  for (std::size_t round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    const bool chosen = round % 2 == 0;
    const KillPlan dies =
        chosen ? KillPlan{true, steps[(round / 2) % steps.size()], between(1, 3)} : KillPlan{};
    // Number ranges far apart tell the two savers' items apart.
    Saver first(folder, 1000000, dies);
    Saver second(folder, 2000000, {});
    if (!chosen) {
      ASSERT_TRUE(first.awaitSaves(between(0, 2)));
      pause();
      first.kill();
    }
    ASSERT_TRUE(first.reap()) << "the first saver stopped by itself: a save failed";
    // The dead saver's lock is free: the other completes two saves that start after its death.
    second.drain();
    ASSERT_TRUE(second.awaitSaves(2)) << "the second saver died";
    pause();
    second.kill();
    ASSERT_TRUE(second.reap()) << "the second saver stopped by itself: a save failed";
    const auto number = storedNumber();
    ASSERT_TRUE(number) << "the item is torn";
    // The last save to complete belongs to the second saver: its last reported or the next one.
    EXPECT_GE(*number, second.lastReported());
    EXPECT_LE(*number, second.lastReported() + 1);
    (chosen ? byChoice : atRandom) += 2;
  }
  std::printf(
      "[kills] seed %lu: %zu killed while another process saved (%zu at a chosen step, "
      "%zu at random moments), nothing torn\n",
      seed, byChoice + atRandom, byChoice, atRandom);
  expectOnlyTheItemAfterASave();
}

}  // namespace
}  // namespace platform
