#include "tools/kly/cli/Output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Glossary.h"

namespace kly::tool {

namespace {

// Writes all of `text` to `fd`; false with errno set when the descriptor refuses.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void writeChecked(int fd, std::string_view text, const char* name) {
  if (!writeAll(fd, text)) {
    throw ToolFailure(ExitStatus::failure,
                      std::string("cannot write ") + name + ": " + std::strerror(errno));
  }
}

std::atomic<bool> consoleFailed{false};

// The C stream that stands in for standard output: whole lines, glossed, to standard error.
struct ConsoleStream {
  std::mutex mutex;
  std::string partial;

  void emit(std::string_view line) {
    if (!writeAll(STDERR_FILENO, withEnglish(line) + "\n")) {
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
  writeChecked(STDOUT_FILENO, text, "standard output");
}

void writeErr(std::string_view text) {
  writeChecked(STDERR_FILENO, text, "standard error");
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
  std::fflush(stdout);
  stdout = stream;  // glibc lets the standard streams be replaced
}

bool consoleLinesFailed() {
  return consoleFailed.load();
}

}  // namespace kly::tool
