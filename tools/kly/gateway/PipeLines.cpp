/*
 * Cuts a pipe's byte stream into lines. Each dispatch() does one read, adds the bytes to pending_,
 * hands over the complete lines and keeps the unfinished rest for the next read. The views given
 * to onLine_ point into pending_ and hold only during the call.
 */
#include "tools/kly/gateway/PipeLines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kly::tool {

PipeLines::PipeLines(platform::FileDescriptor fd, std::function<void(std::string_view)> onLine)
    : fd_(std::move(fd)), onLine_(std::move(onLine)) {
  ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
  platform::RunLoop::main().addSource(*this);
}

PipeLines::~PipeLines() {
  platform::RunLoop::main().removeSource(*this);
}

bool PipeLines::dispatch() {
  if (!fd_) {
    return false;
  }
  char buffer[16 * 1024];
  const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
  // Nothing to read yet or an interrupted call is no end; the descriptor stays open for the next
  // dispatch.
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
    return false;
  }
  if (got <= 0) {
    // The end, or a pipe that cannot be read any more: what is left is the last line.
    fd_.close();
    if (!pending_.empty()) {
      onLine_(pending_);
      pending_.clear();
    }
    return true;
  }
  pending_.append(buffer, static_cast<std::size_t>(got));
  // With "ab\ncd" pending, "ab" is handed over and "cd" stays. The erase comes once, after the
  // loop, so the views stay valid and the rest is moved only once.
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = pending_.find('\n', start);
    if (newline == std::string::npos) {
      break;
    }
    onLine_(std::string_view(pending_).substr(start, newline - start));
    start = newline + 1;
  }
  pending_.erase(0, start);
  // Keeps a writer that sends no newline from growing pending_ without bound.
  while (pending_.size() >= maxLine) {
    onLine_(std::string_view(pending_).substr(0, maxLine));
    pending_.erase(0, maxLine);
  }
  return true;
}

platform::RunLoop::Source::Wait PipeLines::wait() const {
  return {fd_ ? fd_.get() : -1, POLLIN, std::nullopt};
}

}  // namespace kly::tool
