/*
 * Splits standard input into lines on a worker thread, which polls with a timeout so that the
 * destructor's join is not held up by silent input.
 */
#include "tools/kly/LineReader.h"

#include <poll.h>
#include <unistd.h>

namespace kly::tool {

namespace {

constexpr int pollMs = 100;

}  // namespace

// thread_ is the last member, so read() starts with the callbacks and flag ready.
LineReader::LineReader(std::function<void(std::string)> onLine, std::function<void()> onEnd)
    : onLine_(std::move(onLine)), onEnd_(std::move(onEnd)), thread_([this] { read(); }) {}

LineReader::~LineReader() {
  stopping_ = true;
  thread_.join();
}

void LineReader::read() {
  std::string line;
  char buffer[4096];
  while (!stopping_) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, pollMs) <= 0) {
      continue;
    }
    const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      // A last line without a line break is still delivered, before onEnd_.
      if (!line.empty()) {
        onLine_(std::move(line));
      }
      onEnd_();
      return;
    }
    for (ssize_t i = 0; i < count; ++i) {
      if (buffer[i] == '\n') {
        onLine_(std::move(line));
        line.clear();
      } else {
        line += buffer[i];
      }
    }
  }
}

}  // namespace kly::tool
