#pragma once

#include "platform/web/Export.h"

namespace platform {

// How a web view is set up; the default configuration serves every web view here.
struct PLATFORM_WEB_EXPORT WKWebViewConfiguration {
  bool allowsInlineMediaPlayback = false;
};

}  // namespace platform
