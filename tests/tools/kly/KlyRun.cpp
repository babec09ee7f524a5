/*
 * Starts kly as a child process with its standard streams on pipes and gathers what it prints, how
 * it ended and when. A single poll loop feeds the input, drains both outputs, and sends signals or
 * samples memory, either at set times or once a given text has appeared. The loop runs until both
 * outputs are closed, and only then is the child reaped. Also here is the writer of the repeatable
 * data files that tests hand to kly.
 */
#include "KlyRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tests/support/ResidentMemory.h"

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
  // A copy would close the same descriptors a second time.
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  // The -1 makes a repeated close harmless, and poll skips negative descriptors, so a closed end
  // also drops out of the loop in runKly.
  void closeEnd(int end) {
    if (fd[end] >= 0) {
      ::close(fd[end]);
      fd[end] = -1;
    }
  }
};

}  // namespace

KlyResult runKly(const std::vector<std::string>& arguments, const std::string& input) {
  KlyRun run;
  run.input = input;
  return runKly(arguments, run);
}

KlyResult runKly(const std::vector<std::string>& arguments, const KlyRun& run) {
  // Input left unread when kly ends is a write error here, not a signal that ends the test.
  static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  // ThreadSanitizer waits a second at exit for other threads; a test that times how soon kly
  // ends after a signal would measure that.
  static const bool quickExit = [] {
    // Options already set are kept in front. The child inherits the variable through environ, and
    // the static makes the addition happen once per process.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    const std::string options = std::string(tsan == nullptr ? "" : tsan) + ":atexit_sleep_ms=0";
    return ::setenv("TSAN_OPTIONS", options.c_str(), 1) == 0;
  }();
  (void)quickExit;
  // Close-on-exec keeps these descriptors out of kly, apart from the copies made by dup2 below. If
  // kly held the write end of its own input, it would never see that input end.
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
  if (run.stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
  } else {
    // Opened without O_CREAT, so the path must already exist.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.stdoutPath.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, run.mergeErr ? out.fd[1] : err.fd[1], STDERR_FILENO);

  std::vector<std::string> argv = {KLY_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // The pointers lead into argv's strings, so argv must stay unchanged until the spawn.
  for (auto& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KLY_BINARY, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " KLY_BINARY);
  }
  // While this process held a write end of an output, reading it would never reach the end.
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);
  // No input means an immediate end of file for kly. Otherwise writes must not block: kly could be
  // stuck on a full output pipe that only this loop empties.
  if (run.input.empty()) {
    in.closeEnd(1);
  } else {
    ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  }
  if (!run.stdoutPath.empty()) {
    out.closeEnd(0);
  }
  if (run.mergeErr) {
    err.closeEnd(0);
  }

  KlyResult result;
  // What is left to do at a time: a signal to send or memory to sample.
  struct Due {
    // Seconds since just before the spawn.
    double at;
    int signal;  // 0: sample memory
  };
  std::vector<Due> due;
  for (const auto& s : run.signals) {
    due.push_back({s.after, s.number});
  }
  for (const double at : run.sampleMemoryAt) {
    due.push_back({at, 0});
  }
  // Before the test's own timeout ends everything: a kly that hangs fails with what it wrote.
  constexpr double kGiveUpAfter = 50;
  due.push_back({kGiveUpAfter, SIGKILL});
  std::ranges::sort(due, {}, &Due::at);
  std::size_t nextDue = 0;
  std::size_t nextOnText = 0;
  // Where the search for the next signal's text starts in each output.
  std::array<std::size_t, 2> searchFrom = {0, 0};
  std::size_t inputWritten = 0;

  std::string* sinks[] = {&result.out, &result.err, nullptr};
  while (true) {
    std::array<pollfd, 3> fds = {
        {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}}};
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      break;
    }
    int timeoutMs = -1;
    while (nextDue < due.size() && due[nextDue].at <= elapsed()) {
      const Due& d = due[nextDue++];
      if (d.signal == 0) {
        result.memoryKb.push_back(testing_support::residentKb(pid));
      } else {
        ::kill(pid, d.signal);
        result.lastSignalAfter = elapsed();
      }
    }
    if (nextDue < due.size()) {
      // Rounded up so that poll does not wake just short of the time: 0.2505 s left gives 250 + 1
      // = 251 ms.
      timeoutMs = static_cast<int>((due[nextDue].at - elapsed()) * 1000) + 1;
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const auto written = ::write(in.fd[1], run.input.data() + inputWritten,
                                   std::min<std::size_t>(65536, run.input.size() - inputWritten));
      if (written > 0) {
        inputWritten += static_cast<std::size_t>(written);
      }
      // A failed write, as when kly has closed its input, ends the feeding just as the last byte
      // does.
      if (written < 0 || inputWritten == run.input.size()) {
        in.closeEnd(1);
      }
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[65536];
      const auto count = ::read(fds[i].fd, buffer, sizeof buffer);
      // A hang-up also sets revents; the read then returns 0 and closes the pipe, which is what
      // ends the loop.
      if (count <= 0) {
        (i == 0 ? out : err).closeEnd(0);
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      }
    }
    while (nextOnText < run.signalsOnText.size()) {
      const auto& signal = run.signalsOnText[nextOnText];
      bool seen = false;
      for (std::size_t i = 0; i < 2; ++i) {
        // With 100 bytes read and a text of 10, the next search starts at 90, so a text split
        // between two reads is still found.
        seen = seen || sinks[i]->find(signal.text, searchFrom[i]) != std::string::npos;
        // A text not there yet may have begun at the end.
        searchFrom[i] = sinks[i]->size() - std::min(sinks[i]->size(), signal.text.size());
      }
      if (!seen) {
        break;
      }
      ::kill(pid, signal.number);
      result.lastSignalAfter = elapsed();
      ++nextOnText;
      // The next text counts only in output read after this signal, so the same text can be waited
      // for twice.
      searchFrom = {result.out.size(), result.err.size()};
    }
  }
  // kly may have closed its outputs while still reading input; without this end of file the wait
  // below could last forever.
  in.closeEnd(1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitedAfter = elapsed();
  // Death by a signal is given the way a shell gives it: SIGTERM, 15, becomes 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
    constexpr std::size_t kShown = 4000;
    ADD_FAILURE() << "kly did not end within " << kGiveUpAfter
                  << " s; the end of its standard error:\n"
                  << result.err.substr(result.err.size() - std::min(result.err.size(), kShown));
  }
  return result;
}

// The same name and size give the same bytes each time. The file is written under a name of this
// process's own and then renamed, so a test running in parallel never reads it half written.
std::string writeTestFile(const std::string& name, std::size_t size) {
  std::string path = ::testing::TempDir() + "kly_" + name + ".bin";
  const std::string aside = path + "." + std::to_string(::getpid());
  {
    std::ofstream out(aside, std::ios::binary);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
      // The low bits of such a generator repeat quickly, the lowest eight after 256 steps, so the
      // byte is taken from bits 16 to 23. The first state is 3554416254, which gives the byte 220.
      state = state * 1103515245u + 12345u;
      out.put(static_cast<char>(state >> 16));
    }
  }
  std::rename(aside.c_str(), path.c_str());
  return path;
}

}  // namespace kly::tool::testing
