/*
 * Checks which texts parse as a URL and what scheme and host are read from them.
 */
#include <gtest/gtest.h>

#include "platform/web/NSURL.h"

namespace platform {
namespace {

struct ParseCase {
  const char* text = nullptr;
  // An empty optional means that the part is absent from the text.
  std::optional<std::string> scheme;
  std::optional<std::string> host;
};

TEST(NSURLTest, ReadsSchemeAndHost) {
  const ParseCase cases[] = {
      {"https://apps.apple.com/cn/app/id414478124", "https", "apps.apple.com"},
      {"HTTP://Example.com:8080/a?b#c", "HTTP", "Example.com"},
      {"tel:10086", "tel", std::nullopt},
      {"mailto:someone@example.com", "mailto", std::nullopt},
      {"www.example.com/page", std::nullopt, std::nullopt},
      {"//cdn.example.com/x.js", std::nullopt, "cdn.example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = NSURL::URLWithString(c.text);
    ASSERT_TRUE(url);
    // The text comes back unchanged, and the scheme and host keep their capitals. The host leaves
    // out the port, and tel: and mailto: have none because no // follows.
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
  }
}

TEST(NSURLTest, InvalidTextGivesNoURL) {
  // Empty text, spaces, an unclosed bracket and a percent sign without two hex digits are all
  // refused.
  for (const char* text : {"", "not a url", "http://[::1/", "https://example.com/%zz", "a b:c",
                           "http://exa mple.com"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(NSURL::URLWithString(text));
  }
}

}  // namespace
}  // namespace platform
