/*
 * Kills a process while it saves users to a file store, then checks from the parent that the
 * stored user is whole. The child sends one byte through a pipe after each completed save, which
 * tells the parent the lowest number it may find. The rounds share one folder, each continuing
 * from the number the last one left.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"
#include "tests/support/TemporaryDirectory.h"

namespace dajo {
namespace {

// A user whose fields are a function of its number, of a size that changes from one to the next.
std::shared_ptr<MHLoginUser> userNumbered(std::int64_t number) {
  auto user = std::make_shared<MHLoginUser>();
  user->setUserId(number);
  user->setUserToken("token-" + std::to_string(number));
  user->setEmail("user" + std::to_string(number) + "@example.com");
  UserProfile profile;
  // Lengths run from 1000 to 60999: number 1 gives 8919 times 'b', number 2 gives 16838 times 'c'.
  profile.bio = std::string(1000 + (number * 7919) % 60000, static_cast<char>('a' + number % 26));
  user->setUserProfile(profile);
  return user;
}

bool isWhole(const MHLoginUser& user) {
  // Rebuilds the user from the stored id, so fields from two different saves do not compare equal.
  const auto expected = userNumbered(user.userId());
  return user.userToken() == expected->userToken() && user.email() == expected->email() &&
         user.userProfile() == expected->userProfile();
}

// A child saves users 'first', 'first' + 1, ... and reports each completed save with one byte.
pid_t startSaver(std::int64_t first, int report) {
  const pid_t child = fork();
  if (child == 0) {
    for (std::int64_t number = first;; ++number) {
      const char done = 1;
      // The byte follows the save, so the parent never counts a save that has not completed.
      if (!Global::saveUser(userNumbered(number)) || write(report, &done, 1) != 1) {
        _exit(1);
      }
    }
  }
  return child;
}

TEST(GlobalCrashTest, SaverKilledAtAnyMomentLeavesTheOldOrTheNewUserWhole) {
  platform::test::TemporaryDirectory root;
  platform::SecretStoreSettings settings;
  settings.backend = platform::SecretStoreSettings::Backend::file;
  settings.directory = root.path() / "keychain";
  platform::SecretStore::setSettings(settings);
  // Gives the first round a user to find even if its saver dies before saving anything.
  ASSERT_TRUE(Global::saveUser(userNumbered(1)));

  std::mt19937 random(20240611);
  std::int64_t stored = 1;
  for (int round = 0; round < 25; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t saver = startSaver(stored + 1, report[1]);
    // With the parent's write end closed, the draining loop below ends once the saver is dead.
    close(report[1]);

    // Let a few saves complete, then kill somewhere in a later one.
    std::int64_t reported = stored;
    char byte;
    for (int wanted = std::uniform_int_distribution(0, 3)(random); wanted > 0; --wanted) {
      ASSERT_EQ(read(report[0], &byte, 1), 1);
      ++reported;
    }
    // The volatile counter keeps the compiler from removing this delay.
    for (volatile int spin = std::uniform_int_distribution(0, 300000)(random); spin > 0;) {
      spin = spin - 1;
    }
    kill(saver, SIGKILL);
    int status = 0;
    waitpid(saver, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: a save failed";

    // Bytes sent before the kill stay in the pipe and still count as completed saves.
    while (read(report[0], &byte, 1) == 1) {
      ++reported;
    }
    close(report[0]);

    Global::currentUser() = nullptr;
    const auto user = Global::readUser();
    ASSERT_TRUE(user) << "round " << round;
    EXPECT_TRUE(isWhole(*user)) << "round " << round;
    // Every reported save is kept; at most the one after it also completed.
    EXPECT_GE(user->userId(), reported) << "round " << round;
    // If 7 was the last number reported, a kill between saving 8 and sending its byte leaves 8, so
    // 7 and 8 are both valid.
    EXPECT_LE(user->userId(), reported + 1) << "round " << round;
    stored = user->userId();
  }

  ASSERT_TRUE(Global::saveUser(userNumbered(stored + 1)));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(settings.directory)) {
    names.insert(entry.path().filename().string());
  }
  // After one more normal save, nothing from the killed ones may remain in the folder.
  EXPECT_EQ(names, (std::set<std::string>{".lock", Global::kCurrentUserKey}));
}

}  // namespace
}  // namespace dajo
