#pragma once

#include <optional>

#include "platform/web/Export.h"
#include "platform/web/NSURL.h"

namespace platform {

enum class NSURLRequestCachePolicy {
  useProtocolCachePolicy,
  reloadIgnoringLocalCacheData,
  returnCacheDataElseLoad,
  returnCacheDataDontLoad,
};

// What a web view is asked to load. A request made by a page may carry no URL.
struct PLATFORM_WEB_EXPORT NSURLRequest {
  static constexpr double kDefaultTimeoutInterval = 60;

  std::optional<NSURL> URL;
  NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::useProtocolCachePolicy;
  // Seconds.
  double timeoutInterval = kDefaultTimeoutInterval;
};

}  // namespace platform
