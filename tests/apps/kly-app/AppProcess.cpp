/*
 * Starts a program with its standard error on a pipe, and has a thread cut what arrives into
 * lines. The thread appends to lines_ under mutex_ and signals changed_, and waitForLine() sleeps
 * on that signal. The end of the pipe sets ended_, which frees a waiter before its timeout.
 */
#include "tests/apps/kly-app/AppProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace klyapp::test {

AppProcess::AppProcess(const std::vector<std::string>& arguments) {
  int fds[2];
  // Both ends close on exec, so the child keeps only the copy that adddup2 puts on its standard
  // error.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or read() would never report the end and the thread could
  // not be joined.
  close(fds[1]);
  stderr_ = fds[0];
  reader_ = std::thread([this] {
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(stderr_, buffer, sizeof buffer)) > 0;) {
      // A read may stop inside a line: "ab\ncd" stores "ab" and leaves "cd" to be completed by the
      // next read.
      pending.append(buffer, static_cast<std::size_t>(n));
      std::lock_guard lock(mutex_);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  });
}

AppProcess::~AppProcess() {
  // Killing comes first because it closes the child's end of the pipe, which lets the reader
  // finish; the descriptor is closed only after the join, while nobody reads it.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) {
    reader_.join();
  }
  if (stderr_ >= 0) {
    close(stderr_);
  }
}

int AppProcess::waitForLine(const std::string& text, std::size_t from,
                            std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The position survives each wake-up, so only new lines are searched, and the stored lines are
  // searched before ended_ is looked at.
  for (std::size_t next = from;;) {
    for (; next < lines_.size(); ++next) {
      if (lines_[next].find(text) != std::string::npos) {
        return static_cast<int>(next);
      }
    }
    if (ended_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return -1;
    }
  }
}

std::size_t AppProcess::lineCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::string AppProcess::line(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < lines_.size() ? lines_[index] : std::string();
}

std::string AppProcess::output() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const auto& line : lines_) {
    text += line + "\n";
  }
  return text;
}

}  // namespace klyapp::test
