#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

namespace kly::tool {

// Notices about one client's bad input, at most one line per interval: a client that sends
// nothing but malformed commands cannot turn kly's output into a flood. The first notice goes at
// once; those that come before the interval has passed are only counted, and the next line that
// goes, or the end of the client, says how many were left out.
class NoticeThrottle {
 public:
  using Emit = std::function<void(const std::string&)>;
  using Now = std::function<platform::TimePoint()>;

  static constexpr platform::Duration interval = platform::seconds(5);

  // `now`: the main run loop's clock unless given.
  explicit NoticeThrottle(Emit emit, Now now = {});
  // Tells what was left out since the last line.
  ~NoticeThrottle();
  NoticeThrottle(const NoticeThrottle&) = delete;
  NoticeThrottle& operator=(const NoticeThrottle&) = delete;

  void notice(const std::string& message);

 private:
  Emit emit_;
  Now now_;
  std::optional<platform::TimePoint> last_;
  std::uint64_t leftOut_ = 0;
};

}  // namespace kly::tool
