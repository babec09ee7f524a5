#pragma once

namespace platform {

// How a web view is set up; the default configuration serves every web view here.
struct WKWebViewConfiguration {
  bool allowsInlineMediaPlayback = false;
};

}  // namespace platform
