#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/FileDescriptor.h"

extern char** environ;

namespace platform::testing {

// The fake BlueZ daemon as a child process on the bus DBUS_SYSTEM_BUS_ADDRESS names (a
// PrivateBus). Ready once it has taken the name org.bluez; stopped and reaped on destruction.
class FakeBluezProcess {
 public:
  FakeBluezProcess(const std::string& binary, const std::vector<std::string>& arguments) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      return;
    }
    output_ = FileDescriptor(ends[0]);
    const FileDescriptor writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto& argument : argv) {
      pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    if (::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ready_ = pid_ > 0 && waitForReady();
  }
  ~FakeBluezProcess() { stop(); }
  FakeBluezProcess(const FakeBluezProcess&) = delete;
  FakeBluezProcess& operator=(const FakeBluezProcess&) = delete;

  bool ready() const { return ready_; }

  // Ends the daemon now, as a bluetoothd that stops.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  bool waitForReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string seen;
    while (seen.find("ready\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{output_.get(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char buffer[64];
      const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
      if (n <= 0) {
        return false;  // it ended before it was ready
      }
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  FileDescriptor output_;  // kept open, so the daemon never writes into a closed pipe
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace platform::testing
