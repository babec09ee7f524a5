/*
 * Checks where an opened address goes: to the installed handler, or to the desktop's opener, whose
 * failure to start must reach the logger. The handler and PATH belong to the whole process, so
 * each test clears or restores what it changed as its last use of it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/web/URLOpener.h"
#include "tests/support/LogCapture.h"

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
  // The characters a shell would act on must arrive unchanged.
  URLOpener::open(*NSURL::URLWithString("https://example.com/?q=a;b&c=$(id)"));
  ASSERT_TRUE(previous);
  // A replaced handler stays callable by whoever holds it, and still adds to `first`.
  previous(*NSURL::URLWithString("mailto:a@example.com"));

  EXPECT_EQ(first, (std::vector<std::string>{"tel:10086", "mailto:a@example.com"}));
  EXPECT_EQ(second, (std::vector<std::string>{"https://example.com/?q=a;b&c=$(id)"}));
  URLOpener::setHandler({});
}

TEST(URLOpenerTest, ADesktopOpenerThatCannotStartIsReportedThroughTheLogger) {
  // Copied into a string, because setenv may invalidate the pointer getenv gave.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  const testing_support::LogCapture log;
  testing::internal::CaptureStderr();
  URLOpener::openWithDesktop(*NSURL::URLWithString("https://example.com/?token=secret"));
  const std::string console = testing::internal::GetCapturedStderr();
  setenv("PATH", path.c_str(), 1);

  EXPECT_EQ(console, "");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  // The whole message is compared, so the address and its token may not appear in it.
  EXPECT_EQ(lines[0].message, "xdg-open could not be started: No such file or directory");
  EXPECT_EQ(lines[0].file, "platform/web/URLOpener.cpp");
}

}  // namespace
}  // namespace platform
