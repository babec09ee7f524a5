/*
 * Starts a program with its standard streams under the test's control, then reads from it, waits
 * for it, signals it and reaps it. The constructor spawns the child and keeps the parent's pipe
 * ends; output goes both to a buffer that readLine consumes and to a full record for tail().
 * status_ stays empty until the child is reaped, and signals are sent only while it is empty,
 * since the system may reuse the process id afterwards. The destructor kills and reaps a child
 * that has no status yet.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Never negative, because poll takes a negative timeout as leave to wait for ever.
int millisecondsLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
    : errorHeldFull_(options.errorHeldFull) {
  if (argv.empty()) {
    throw std::invalid_argument("no program to start");
  }
  // O_CLOEXEC keeps these descriptors out of the child, which gets only the copies made by dup2. A
  // child that inherited in[1] would never see the end of its own input.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (errorHeldFull_) {
    // Filled while non-blocking, then handed over blocking, as a pipe normally is.
    const int flags = ::fcntl(err[1], F_GETFL);
    ::fcntl(err[1], F_SETFL, flags | O_NONBLOCK);
    // Writing goes on until the pipe has no room left, so a child that writes to standard error
    // blocks there.
    const std::string filler(4096, '.');
    while (::write(err[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(err[1], F_SETFL, flags);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  const char* sink = options.logFile.empty() ? "/dev/null" : options.logFile.c_str();
  const int sinkFlags = O_WRONLY | O_CREAT | O_APPEND;
  // Reading without a log file pipes both streams; reading with one pipes standard output and logs
  // standard error; otherwise both go to the log file, or to /dev/null when none is named.
  if (options.output == Output::read) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, sink, sinkFlags, 0600);
  }
  if (options.output == Output::read && options.logFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  } else if (options.output == Output::read) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, sink, sinkFlags, 0600);
  } else {
    // The actions run in order, so standard output already points at the sink and both streams
    // share one open file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // posix_spawn wants writable char pointers. They point into this copy, which must neither grow
  // nor go away before the spawn.
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers;
  pointers.reserve(copy.size() + 1);
  for (auto& argument : copy) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  std::vector<char*> envp;
  // Entries are matched by the name before '=': an option PATH=/x displaces an inherited
  // PATH=/usr/bin. `unset` filters only inherited entries, so a name in both lists is still set.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view current(*entry);
    const std::string_view name = current.substr(0, current.find('='));
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& x) {
      return std::string_view(x).substr(0, x.find('=')) == name;
    });
    const bool dropped =
        std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end();
    if (!replaced && !dropped) {
      envp.push_back(*entry);
    }
  }
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  const int spawned =
      argv[0].find('/') == std::string::npos
          ? ::posix_spawnp(&pid_, pointers[0], &actions, nullptr, pointers.data(), envp.data())
          : ::posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With the child's ends closed in this process, out_ reaches end of file once no other process
  // holds them.
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // The destructor does not run when the constructor throws, so the pipe ends are closed by hand.
  if (spawned != 0) {
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  ::fcntl(err_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
}

void ChildProcess::writeInput(const std::string& text) {
  if (in_ < 0 || ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to the child");
  }
}

void ChildProcess::closeInput() {
  closeFd(in_);
}

std::optional<std::string> ChildProcess::readLine(double timeoutSeconds) {
  const auto until = deadline(timeoutSeconds);
  while (true) {
    // Text already buffered is served before the clock is looked at, so a complete line is
    // returned even with a timeout of 0. What follows the newline waits for the next call.
    if (const auto end = outBuffer_.find('\n'); end != std::string::npos) {
      std::string line = outBuffer_.substr(0, end);
      outBuffer_.erase(0, end + 1);
      return line;
    }
    pollfd fd{out_, POLLIN, 0};
    if (out_ < 0 || ::poll(&fd, 1, millisecondsLeft(until)) <= 0) {
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      // Closing makes later calls return at once when no full line is buffered. The caller gets
      // the same nullopt for the end of output as for a timeout.
      closeFd(out_);
      return std::nullopt;
    }
    outBuffer_.append(chunk, static_cast<std::size_t>(got));
    outSeen_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool ChildProcess::waitForLine(const std::string& line, double timeoutSeconds) {
  const auto until = deadline(timeoutSeconds);
  while (true) {
    // All reads share one deadline. Lines that do not match are used up, though tail() can still
    // show them.
    const auto next = readLine(std::chrono::duration<double>(until - Clock::now()).count());
    if (!next) {
      return false;
    }
    if (*next == line) {
      return true;
    }
  }
}

std::optional<int> ChildProcess::wait(double timeoutSeconds) {
  const auto until = deadline(timeoutSeconds);
  while (!status_) {
    int status = 0;
    // Asked before the clock is checked, so a timeout of 0 still notices a child that has ended.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Follows the shell's convention: exit code 3 gives 3, and death by SIGKILL, signal 9, gives
      // 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= until) {
      break;
    }
    // A child blocked on a full error pipe would never exit, so the pipe is emptied on each turn.
    drainError();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ChildProcess::signal(int number) {
  if (!status_) {
    ::kill(pid_, number);
  }
}

int ChildProcess::stop(double graceSeconds) {
  signal(SIGTERM);
  // The grace period is granted twice, once after each signal; -1 means the child was not reaped
  // even then.
  if (!wait(graceSeconds)) {
    signal(SIGKILL);
    wait(graceSeconds);
  }
  return status_.value_or(-1);
}

std::string ChildProcess::tail(std::size_t bytes) {
  drainOutput();
  drainError();
  // With `bytes` at 4, "abcdefgh" becomes "...efgh".
  const auto last = [bytes](const std::string& text) {
    return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
  };
  return "standard output:\n" + last(outSeen_) + "\nstandard error:\n" + last(errBuffer_);
}

void ChildProcess::drainOutput() {
  char chunk[4096];
  ssize_t got = 0;
  while (out_ >= 0) {
    pollfd fd{out_, POLLIN, 0};
    // out_ is a blocking descriptor, so poll with no wait has to confirm there is something to
    // read.
    if (::poll(&fd, 1, 0) <= 0 || (got = ::read(out_, chunk, sizeof chunk)) <= 0) {
      break;
    }
    outBuffer_.append(chunk, static_cast<std::size_t>(got));
    outSeen_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string ChildProcess::error() {
  drainError();
  return errBuffer_;
}

void ChildProcess::drainError() {
  // Reading would make room in the pipe and release the child that errorHeldFull is meant to
  // block.
  if (errorHeldFull_) {
    return;
  }
  char chunk[4096];
  ssize_t got = 0;
  while (err_ >= 0 && (got = ::read(err_, chunk, sizeof chunk)) > 0) {
    errBuffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

RunResult runToEnd(const std::vector<std::string>& argv, double timeoutSeconds) {
  ChildProcess child(argv);
  // A program that reads its standard input sees the end at once instead of waiting for text.
  child.closeInput();
  if (const auto status = child.wait(timeoutSeconds)) {
    return {*status, child.error()};
  }
  // Only the signal is sent here; the child's destructor reaps it on return.
  child.signal(SIGKILL);
  return {-1, argv[0] + " ran past " + std::to_string(timeoutSeconds) + " s and was killed; " +
                  child.tail()};
}

}  // namespace testing_support
