#include "tools/kly/cli/Output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "KLYBLELibrary/ConsoleSink.h"
#include "platform/foundation/FileDescriptor.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Glossary.h"

namespace kly::tool {

namespace {

constexpr int kRoomPollMs = 100;

std::atomic<bool> abandoned{false};

// One of the standard streams, written so that no write blocks: a pipe or a terminal is opened
// again non-blocking (the descriptor kly was given shares its flags with whoever started kly, and
// stays as it is), a socket is written with MSG_DONTWAIT, a file as it is (a file never keeps a
// writer waiting). Lines that find it full may be left out; they are counted and told of once it
// takes lines again. Thread-safe: the manager's worker prints too.
class Console;
Console& console(int fd);

class Console {
 public:
  Console(int fd, const char* name) : fd_(fd), name_(name) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      return;
    }
    socket_ = S_ISSOCK(info.st_mode);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      own_ = platform::FileDescriptor(
          ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
  }

  // Writes all of `text`, waiting for room while none is made unless `mayLeaveOut`; false with
  // errno set when the descriptor refuses.
  bool write(std::string_view text, bool mayLeaveOut) {
    std::lock_guard lock(mutex_);
    if (leftOut_ > 0 && !abandoned) {
      const std::string note = "kly: " + std::to_string(leftOut_) + " line" +
                               (leftOut_ == 1 ? "" : "s") + " left out while " + name_ +
                               " was full\n";
      // On standard error: standard output may carry JSON only.
      if (fd_ == STDERR_FILENO ? put(note, true) == Put::done
                               : console(STDERR_FILENO).write(note, true)) {
        leftOut_ = 0;
      }
    }
    switch (put(text, mayLeaveOut)) {
      case Put::done:
        return true;
      case Put::full:
        ++leftOut_;
        return true;
      case Put::failed:
        return false;
    }
    return true;
  }

 private:
  enum class Put { done, full, failed };

  Put put(std::string_view text, bool mayLeaveOut) {
    bool started = false;
    while (!text.empty()) {
      const ssize_t written = send(text);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A line is left out whole or written whole; a signal ends every wait.
        if ((mayLeaveOut && !started) || abandoned) {
          return Put::full;
        }
        pollfd room{fd(), POLLOUT, 0};
        ::poll(&room, 1, kRoomPollMs);
        continue;
      }
      if (written <= 0) {
        if (written == 0) {
          errno = EIO;
        }
        return Put::failed;
      }
      started = true;
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return Put::done;
  }

  int fd() const { return own_ ? own_.get() : fd_; }

  ssize_t send(std::string_view text) const {
    if (socket_) {
      return ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return ::write(fd(), text.data(), text.size());
  }

  std::mutex mutex_;
  const int fd_;
  const char* const name_;
  platform::FileDescriptor own_;
  bool socket_ = false;
  std::uint64_t leftOut_ = 0;
};

Console& console(int fd) {
  // Live as long as the process: the manager's worker may still print while it exits.
  static auto* const out = new Console(STDOUT_FILENO, "standard output");
  static auto* const err = new Console(STDERR_FILENO, "standard error");
  return fd == STDOUT_FILENO ? *out : *err;
}

void writeChecked(int fd, std::string_view text, bool mayLeaveOut, const char* name) {
  if (!console(fd).write(text, mayLeaveOut)) {
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot write ") + name + ": " + std::strerror(errno));
  }
}

std::atomic<bool> consoleFailed{false};

// The C stream the console lines are written to: whole lines, glossed, to standard error.
struct ConsoleStream {
  std::mutex mutex;
  std::string partial;

  void emit(std::string_view line) {
    if (!console(STDERR_FILENO).write(withEnglish(line) + "\n", true)) {
      consoleFailed = true;
    }
  }

  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    auto& self = *static_cast<ConsoleStream*>(cookie);
    std::lock_guard lock(self.mutex);
    self.partial.append(data, size);
    std::size_t start = 0;
    for (std::size_t end; (end = self.partial.find('\n', start)) != std::string::npos;
         start = end + 1) {
      self.emit(std::string_view(self.partial).substr(start, end - start));
    }
    self.partial.erase(0, start);
    return static_cast<ssize_t>(size);
  }

  static int close(void* cookie) {
    auto& self = *static_cast<ConsoleStream*>(cookie);
    std::lock_guard lock(self.mutex);
    if (!self.partial.empty()) {
      self.emit(self.partial);
      self.partial.clear();
    }
    return 0;
  }
};

}  // namespace

void writeOut(std::string_view text) {
  writeChecked(STDOUT_FILENO, text, false, "standard output");
}

void writeErr(std::string_view text) {
  writeChecked(STDERR_FILENO, text, false, "standard error");
}

void writeOutLine(std::string_view line) {
  writeChecked(STDOUT_FILENO, line, true, "standard output");
}

void writeErrLine(std::string_view line) {
  writeChecked(STDERR_FILENO, line, true, "standard error");
}

void abandonFullOutputs() {
  abandoned = true;
}

void routeConsoleLinesToStderr() {
  // Lives as long as the process: the manager's worker may still print while it exits.
  static auto* const console = new ConsoleStream;
  cookie_io_functions_t functions{};
  functions.write = &ConsoleStream::write;
  functions.close = &ConsoleStream::close;
  FILE* stream = ::fopencookie(console, "w", functions);
  if (stream == nullptr) {
    return;
  }
  std::setvbuf(stream, nullptr, _IOLBF, 0);
  setConsoleSink([stream](std::string_view line) {
    std::fprintf(stream, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
}

bool consoleLinesFailed() {
  return consoleFailed.load();
}

}  // namespace kly::tool
