#include "KlyRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kly::tool::testing {

namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fd, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int end) {
    if (fd[end] >= 0) {
      ::close(fd[end]);
      fd[end] = -1;
    }
  }
};

}  // namespace

KlyResult runKly(const std::vector<std::string>& arguments, const std::string& input,
                 double interruptAfter) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);

  std::vector<std::string> argv = {KLY_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (auto& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KLY_BINARY, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " KLY_BINARY);
  }
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);
  // Small inputs fit the pipe; closing it is the end of input.
  if (!input.empty() && ::write(in.fd[1], input.data(), input.size()) < 0) {
    throw std::runtime_error("cannot write the input");
  }
  in.closeEnd(1);

  KlyResult result;
  std::array<pollfd, 2> fds = {{{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}}};
  std::string* sinks[] = {&result.out, &result.err};
  const auto start = std::chrono::steady_clock::now();
  bool interrupted = interruptAfter < 0;
  int open = 2;
  while (open > 0) {
    int timeoutMs = -1;
    if (!interrupted) {
      const double left =
          interruptAfter -
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (left <= 0) {
        ::kill(pid, SIGINT);
        interrupted = true;
      } else {
        timeoutMs = static_cast<int>(left * 1000) + 1;
      }
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const auto count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string writeTestFile(const std::string& name, std::size_t size) {
  std::string path = ::testing::TempDir() + "kly_" + name + ".bin";
  const std::string aside = path + "." + std::to_string(::getpid());
  {
    std::ofstream out(aside, std::ios::binary);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
      state = state * 1103515245u + 12345u;
      out.put(static_cast<char>(state >> 16));
    }
  }
  std::rename(aside.c_str(), path.c_str());
  return path;
}

}  // namespace kly::tool::testing
