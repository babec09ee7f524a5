#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/URLOpener.h"

namespace platform {
namespace {

TEST(URLOpenerTest, InstalledHandlerReceivesTheURLUntilReplaced) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  EXPECT_FALSE(
      URLOpener::setHandler([&](const NSURL& url) { first.push_back(url.absoluteString()); }));
  URLOpener::open(*NSURL::URLWithString("tel:10086"));

  const auto previous =
      URLOpener::setHandler([&](const NSURL& url) { second.push_back(url.absoluteString()); });
  URLOpener::open(*NSURL::URLWithString("https://example.com/?q=a;b&c=$(id)"));
  ASSERT_TRUE(previous);
  previous(*NSURL::URLWithString("mailto:a@example.com"));

  EXPECT_EQ(first, (std::vector<std::string>{"tel:10086", "mailto:a@example.com"}));
  EXPECT_EQ(second, (std::vector<std::string>{"https://example.com/?q=a;b&c=$(id)"}));
  URLOpener::setHandler({});
}

}  // namespace
}  // namespace platform
