/*
 * Passes on a notice only when the interval since the last emitted line has passed, and counts the
 * others for the next line or the destructor to report.
 */
#include "tools/kly/serial/NoticeThrottle.h"

#include "platform/foundation/RunLoop.h"

namespace kly::tool {

namespace {

std::string more(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " more notice" : " more notices");
}

}  // namespace

NoticeThrottle::NoticeThrottle(Emit emit, Now now) : emit_(std::move(emit)), now_(std::move(now)) {
  if (!now_) {
    now_ = [] { return platform::RunLoop::main().clock().now(); };
  }
}

NoticeThrottle::~NoticeThrottle() {
  if (leftOut_ == 0) {
    return;
  }
  try {
    emit_(more(leftOut_) + " about this client's input were left out");
  } catch (...) {
    // An output that fails is told by the next write; an end must not throw.
  }
}

void NoticeThrottle::notice(const std::string& message) {
  const platform::TimePoint at = now_();
  // Measured from the last emitted line, so a steady stream still gets through: of notices at 0,
  // 2, 4 and 6 s, the last goes out and mentions 2 more.
  if (last_ && at - *last_ < interval) {
    ++leftOut_;
    return;
  }
  last_ = at;
  if (leftOut_ == 0) {
    emit_(message);
    return;
  }
  emit_(message + " (and " + more(leftOut_) + " like it since the last, left out)");
  leftOut_ = 0;
}

}  // namespace kly::tool
