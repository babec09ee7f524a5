#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"
#include "tests/support/TemporaryDirectory.h"

namespace dajo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSavingTime = std::chrono::milliseconds(1000);
// Longer only while a process has not yet read the other's user, so the two surely overlap.
constexpr auto kSavingTimeBound = std::chrono::milliseconds(3000);
constexpr auto kChildBound = std::chrono::seconds(20);
constexpr int kReadsPerSave = 4;

// Two users of different sizes, every field a function of the id, so a torn or mixed item shows.
std::shared_ptr<MHLoginUser> userOf(std::int64_t id) {
  auto user = std::make_shared<MHLoginUser>();
  user->setUserId(id);
  user->setUserToken("token-" + std::to_string(id));
  user->setEmail("user" + std::to_string(id) + "@example.com");
  UserProfile profile;
  profile.bio =
      std::string(static_cast<std::size_t>(20000 + id * 7), static_cast<char>('a' + id % 26));
  profile.location = "城市" + std::to_string(id);
  user->setUserProfile(profile);
  return user;
}

bool isWholeUser(const MHLoginUser& user, std::int64_t id) {
  const auto expected = userOf(id);
  return user.userId() == id && user.userToken() == expected->userToken() &&
         user.email() == expected->email() && user.userProfile() == expected->userProfile();
}

// What one process saw, sent back to the test through a pipe.
struct SaverReport {
  std::uint32_t saves = 0;
  std::uint32_t failedSaves = 0;
  std::uint32_t ownReads = 0;
  std::uint32_t otherReads = 0;
  std::uint32_t badReads = 0;  // absent after a save, torn, mixed or a user no one wrote
};

// Saves its user and reads back, over and over for kSavingTime once `start` can be read.
SaverReport saveAndReadBack(std::int64_t own, std::int64_t other, int start) {
  char go = 0;
  SaverReport report;
  if (read(start, &go, 1) != 1) {
    report.failedSaves = 1;
    return report;
  }
  const auto user = userOf(own);
  const auto begun = Clock::now();
  for (auto now = begun;
       now < begun + kSavingTime || (report.otherReads == 0 && now < begun + kSavingTimeBound);
       now = Clock::now()) {
    if (Global::saveUser(user)) {
      ++report.saves;
    } else {
      ++report.failedSaves;
    }
    // Several reads per save, so the other process's saves land among them. No one removes the
    // item, so after a save a read that finds nothing found an item that does not decode.
    for (int i = 0; i < kReadsPerSave; ++i) {
      const auto read = Global::readUser();
      if (read && isWholeUser(*read, own)) {
        ++report.ownReads;
      } else if (read && isWholeUser(*read, other)) {
        ++report.otherReads;
      } else {
        ++report.badReads;
      }
    }
  }
  return report;
}

struct Saver {
  pid_t pid = -1;
  int reportFd = -1;
};

Saver startSaver(std::int64_t own, std::int64_t other, int start) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const SaverReport report = saveAndReadBack(own, other, start);
    const bool sent = write(pipeFds[1], &report, sizeof report) == sizeof report;
    _exit(sent ? 0 : 1);
  }
  close(pipeFds[1]);
  return {child, pipeFds[0]};
}

// Waits for the child within kChildBound, killing it if it hangs; returns whether it exited 0.
bool finish(const Saver& saver) {
  const auto end = Clock::now() + kChildBound;
  int status = 0;
  while (waitpid(saver.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(saver.pid, SIGKILL);
      waitpid(saver.pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GlobalConcurrentUserTest, TwoProcessesSavingTheirOwnUserNeverReadATornOrMixedOne) {
  platform::test::TemporaryDirectory root;
  platform::SecretStoreSettings settings;
  settings.backend = platform::SecretStoreSettings::Backend::file;
  settings.directory = root.path() / "keychain";
  platform::SecretStore::setSettings(settings);

  int start[2];
  ASSERT_EQ(pipe(start), 0);
  const Saver savers[] = {startSaver(1001, 2002, start[0]), startSaver(2002, 1001, start[0])};
  close(start[0]);
  ASSERT_GT(savers[0].pid, 0);
  ASSERT_GT(savers[1].pid, 0);
  const char go[2] = {1, 1};
  ASSERT_EQ(write(start[1], go, sizeof go), 2);  // both begin together
  close(start[1]);

  std::uint32_t otherReads = 0;
  for (const Saver& saver : savers) {
    SaverReport report;
    const bool received = read(saver.reportFd, &report, sizeof report) == sizeof report;
    close(saver.reportFd);
    ASSERT_TRUE(finish(saver)) << "a saver failed or hung";
    ASSERT_TRUE(received);
    EXPECT_GT(report.saves, 0u);
    EXPECT_EQ(report.failedSaves, 0u);
    EXPECT_EQ(report.badReads, 0u) << "of " << report.saves * kReadsPerSave << " reads";
    std::printf("[store] %u saves, %u reads of its own user, %u of the other's\n", report.saves,
                report.ownReads, report.otherReads);
    otherReads += report.otherReads;
  }
  EXPECT_GT(otherReads, 0u) << "the two processes never overlapped";

  Global::currentUser() = nullptr;
  const auto last = Global::readUser();
  ASSERT_TRUE(last);
  EXPECT_TRUE(isWholeUser(*last, 1001) || isWholeUser(*last, 2002));
}

}  // namespace
}  // namespace dajo
