#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/Export.h"

namespace platform {

// An address read by an RFC 3986 parser: an absolute URL or a relative reference.
class PLATFORM_WEB_EXPORT NSURL {
 public:
  // Absent when `text` is empty or is not a valid URI reference.
  static std::optional<NSURL> URLWithString(std::string_view text);

  // The text the URL was read from.
  const std::string& absoluteString() const { return text_; }
  // Absent for a relative reference.
  const std::optional<std::string>& scheme() const { return scheme_; }
  // Absent when the URL has no authority.
  const std::optional<std::string>& host() const { return host_; }

  friend bool operator==(const NSURL& a, const NSURL& b) { return a.text_ == b.text_; }

 private:
  NSURL() = default;

  std::string text_;
  std::optional<std::string> scheme_;
  std::optional<std::string> host_;
};

PLATFORM_WEB_EXPORT std::string describe(const NSURL& url);

}  // namespace platform
