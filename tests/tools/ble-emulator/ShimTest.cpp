// The shim changes the one process it is preloaded into: whatever that process starts runs
// without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace bleemu {
namespace {

TEST(Shim, NothingTheProcessStartsInheritsIt) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::vector<std::string> environment = {std::string("LD_PRELOAD=") + BLE_EMULATOR_SHIM,
                                          "BLE_EMULATOR_DIR=/nonexistent", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& e : environment) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  // The shell is preloaded; what it prints is what its children would get.
  char sh[] = "/bin/sh";
  char flag[] = "-c";
  char script[] = "printf '[%s]' \"$LD_PRELOAD\"";
  char* argv[] = {sh, flag, script, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, sh, &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(out, "[]");
}

}  // namespace
}  // namespace bleemu
