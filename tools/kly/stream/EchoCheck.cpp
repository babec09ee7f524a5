/*
 * Checks looped-back bytes against the sent ones in order, with sent_ and matched_ as running
 * positions in the stream. sent() has to run before its bytes can come back, since received()
 * expects no more than sent_ - matched_. The expected bytes are read through a second descriptor
 * on the source's file or, without a rereadable path, taken from window_.
 */
#include "tools/kly/stream/EchoCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

EchoCheck::EchoCheck(const ByteSource& source, std::size_t window)
    : name_(source.name()), windowLimit_(window) {
  if (const auto path = source.rereadablePath()) {
    file_ = platform::FileDescriptor(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (!file_) {
      throw ToolFailure(ExitStatus::fileError,
                        "cannot read " + name_ + " again to check it: " + std::strerror(errno));
    }
  }
}

void EchoCheck::sent(std::span<const std::uint8_t> bytes) {
  sent_ += bytes.size();
  if (!file_) {
    window_.insert(window_.end(), bytes.begin(), bytes.end());
  }
}

std::size_t EchoCheck::room() const {
  if (file_) {
    return std::numeric_limits<std::size_t>::max();
  }
  // sent() does not enforce the limit, so the min keeps the unsigned subtraction from wrapping
  // when the window is overfull: the room is then 0.
  return windowLimit_ - std::min(windowLimit_, window_.size());
}

std::span<const std::uint8_t> EchoCheck::reread(std::size_t count) {
  buffer_.resize(count);
  std::size_t got = 0;
  while (got < count) {
    // The offset is explicit and starts at matched_, so bytes read ahead but not matched are read
    // again next time.
    const auto n =
        ::pread(file_.get(), buffer_.data() + got, count - got, static_cast<off_t>(matched_ + got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw ToolFailure(ExitStatus::fileError,
                        "cannot read " + name_ + " again to check it: " + std::strerror(errno));
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return {buffer_.data(), got};
}

bool EchoCheck::received(std::span<const std::uint8_t> bytes) {
  if (firstDifference_) {
    return false;
  }
  // Never more than was sent: what goes past it differs by definition.
  const std::size_t expectable =
      static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), sent_ - matched_));
  std::size_t same = 0;
  if (file_) {
    const auto expected = reread(expectable);
    same = static_cast<std::size_t>(std::ranges::mismatch(expected, bytes).in1 - expected.begin());
  } else {
    const auto end = window_.begin() + static_cast<std::ptrdiff_t>(expectable);
    same = static_cast<std::size_t>(std::mismatch(window_.begin(), end, bytes.begin()).first -
                                    window_.begin());
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(same));
  }
  matched_ += same;
  // With 10 bytes sent, 8 matched and 4 arriving, expectable is 2; if both match, same is 2, below
  // 4, and the difference is recorded at 10.
  if (same < bytes.size()) {
    firstDifference_ = matched_;
    return false;
  }
  return true;
}

}  // namespace kly::tool
