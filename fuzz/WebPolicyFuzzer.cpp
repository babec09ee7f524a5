// Addresses of links tapped inside a web page: URL parsing and the web screen's navigation
// policy. The system's URL opener is replaced by one that only records, so no program starts.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DajoBase/Controllers/MH_VC_WebController.h"
#include "platform/web/NSURL.h"
#include "platform/web/URLOpener.h"

namespace {

using platform::NSURL;
using platform::WKNavigationActionPolicy;

std::vector<std::string>& opened() {
  static std::vector<std::string> addresses;
  return addresses;
}

const std::shared_ptr<dajo::MH_VC_WebController>& screen() {
  static const auto controller =
      std::make_shared<dajo::MH_VC_WebController>(std::nullopt, std::nullopt);
  return controller;
}

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), as RFC 3986 has it.
bool isScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
    return false;
  for (const char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

void checkParsed(const NSURL& url, std::string_view text) {
  if (url.absoluteString() != text)
    __builtin_trap();
  if (const auto& scheme = url.scheme();
      scheme && (!isScheme(*scheme) || !text.starts_with(*scheme + ":"))) {
    __builtin_trap();
  }
  if (const auto& host = url.host(); host && text.find(*host) == std::string_view::npos)
    __builtin_trap();
}

// The policy: follow links without URL or scheme, and http(s) links that are no App Store links.
bool shouldFollow(const std::optional<NSURL>& url) {
  if (!url || !url->scheme())
    return true;
  const bool appStore = url->absoluteString().find(
                            dajo::MH_VC_WebController::kAppStoreLinkMarker) != std::string::npos;
  return !appStore && url->scheme()->starts_with("http");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::URLOpener::setHandler(
      [](const NSURL& url) { opened().push_back(url.absoluteString()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = NSURL::URLWithString(text);
  if (url)
    checkParsed(*url, text);

  const platform::NSURLRequest request{.URL = url};
  const bool follow = shouldFollow(url);
  const std::vector<std::string> expectedOpened =
      follow ? std::vector<std::string>{} : std::vector<std::string>{std::string(text)};

  // Through the web view, as a tapped link.
  opened().clear();
  if (screen()->webView()->followLink(request) != follow || opened() != expectedOpened)
    __builtin_trap();

  // Straight to the delegate: it decides exactly once, before returning.
  opened().clear();
  int decisions = 0;
  auto policy = WKNavigationActionPolicy::cancel;
  screen()->webViewDecidePolicyForDecisionHandler(*screen()->webView(), {.request = request},
                                                  [&](WKNavigationActionPolicy decision) {
                                                    ++decisions;
                                                    policy = decision;
                                                  });
  if (decisions != 1 || (policy == WKNavigationActionPolicy::allow) != follow ||
      opened() != expectedOpened) {
    __builtin_trap();
  }
  return 0;
}
