#pragma once

#include <cstdint>

#include "platform/web/Export.h"
#include "platform/web/NSURLRequest.h"

namespace platform {

// One load of a web view, from its request to its end.
class PLATFORM_WEB_EXPORT WKNavigation {
 public:
  explicit WKNavigation(NSURLRequest request) : request_(std::move(request)) {}

  const NSURLRequest& request() const { return request_; }

 private:
  NSURLRequest request_;
};

enum class WKNavigationType { linkActivated, formSubmitted, backForward, reload, other };

// A navigation the web view is about to make, to be allowed or cancelled.
struct PLATFORM_WEB_EXPORT WKNavigationAction {
  NSURLRequest request;
  WKNavigationType navigationType = WKNavigationType::other;
};

enum class WKNavigationActionPolicy { cancel, allow };

}  // namespace platform
