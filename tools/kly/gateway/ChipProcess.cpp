/*
 * Starts this same binary again as a child and follows it to its end. The constructor makes the
 * pipes, forks and opens a pidfd, then puts the object on the main loop, which polls that
 * descriptor. dispatch() reaps the child and sets status_, and from then on no method signals the
 * pid or waits for it again.
 */
#include "tools/kly/gateway/ChipProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

struct Pipe {
  platform::FileDescriptor read, write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot make a pipe for a chip: ") + std::strerror(errno));
  }
  return {platform::FileDescriptor(fds[0]), platform::FileDescriptor(fds[1])};
}

// Through syscall(2): this C library's header declares pidfd_open without C linkage.
int openPidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Folds both kinds of end into one number: a child killed by SIGKILL (9) gives 137, one that exits
// with 2 gives 2.
int statusOf(int waitStatus) {
  return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeChip(char* const* argv, pid_t parent, int in, int out, int err) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers only a parent that dies after the prctl call. One that died between
  // fork and prctl shows here as a changed parent pid.
  if (::getppid() != parent) {
    ::_exit(static_cast<int>(ExitStatus::failure));
  }
  // The signal mask and an ignored SIGPIPE both survive exec, so without this reset the new
  // program would inherit them.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(static_cast<int>(ExitStatus::failure));
  }
  ::close_range(3, ~0U, 0);
  ::execv("/proc/self/exe", argv);
  ::_exit(static_cast<int>(ExitStatus::failure));
}

}  // namespace

ChipProcess::ChipProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> strings = {"kly"};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  // These pointers lead into `strings`, which must not change until exec. Everything is built
  // before the fork because allocating memory in the child is not safe when the process has other
  // threads.
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (auto& s : strings) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  const platform::FileDescriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  auto out = makePipe();
  auto err = makePipe();
  if (!nothing) {
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot open /dev/null for a chip: ") + std::strerror(errno));
  }
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot start a chip's kly: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    becomeChip(argv.data(), parent, nothing.get(), out.write.get(), err.write.get());
  }
  // The group is set on both sides, so that a signal sent to it at once finds it made.
  ::setpgid(pid_, pid_);
  exited_ = platform::FileDescriptor(openPidfd(pid_));
  if (!exited_) {
    // Kept at once, since kill and waitpid may overwrite errno before the message is made.
    const int error = errno;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot watch a chip's kly: ") + std::strerror(error));
  }
  // Only the read ends are kept. A pipe reports its end only when no process holds its write end,
  // so this process must not hold on to one.
  out_ = std::move(out.read);
  err_ = std::move(err.read);
  platform::RunLoop::main().addSource(*this);
}

ChipProcess::~ChipProcess() {
  platform::RunLoop::main().removeSource(*this);
  if (!status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChipProcess::signal(int number) const {
  // Once the child is reaped its pid may be given to another process, so it must not be signalled
  // any more.
  if (!status_) {
    ::kill(pid_, number);
  }
}

bool ChipProcess::dispatch() {
  if (status_) {
    return false;
  }
  int waitStatus = 0;
  // WNOHANG keeps the main loop from blocking: a child that still runs gives 0 here, and the next
  // dispatch tries again.
  if (::waitpid(pid_, &waitStatus, WNOHANG) != pid_) {
    return false;
  }
  status_ = statusOf(waitStatus);
  exited_.close();
  return true;
}

platform::RunLoop::Source::Wait ChipProcess::wait() const {
  // After the end the descriptor is closed and -1 stands in its place, which poll(2) ignores.
  return {exited_ ? exited_.get() : -1, POLLIN, std::nullopt};
}

}  // namespace kly::tool
