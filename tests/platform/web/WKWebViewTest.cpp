/*
 * Drives a web view's loads by hand, reporting progress and the end of loading itself, and checks
 * what a key-value observer and a navigation delegate get to see. ProgressLog records progress
 * values, and SilentDelegate records navigations but leaves them undecided.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/web/WKWebView.h"

namespace platform {
namespace {

class ProgressLog : public NSKeyValueObserver {
 public:
  void observeValue(const std::optional<std::string>& keyPath, const void*,
                    const std::optional<NSKeyValueChange>& change, const void* context) override {
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->oldValue) << "only new values were asked for";
    // The log registers with its own address as context, so changes meant for another registration
    // are not recorded.
    if (keyPath == "estimatedProgress" && context == this)
      values.push_back(std::get<double>(*change->newValue));
  }
  std::vector<double> values;
};

class SilentDelegate : public WKNavigationDelegate {
 public:
  // Returns without calling the decision handler, which the page has to treat as an answer.
  void webViewDecidePolicyForDecisionHandler(WKWebView&, const WKNavigationAction& action,
                                             const DecisionHandler&) override {
    seen.push_back(action.navigationType);
  }
  std::vector<WKNavigationType> seen;
};

NSURLRequest requestFor(const char* text) {
  return {.URL = NSURL::URLWithString(text)};
}

TEST(WKWebViewTest, ProgressIsObservedUntilTheObserverIsRemoved) {
  WKWebView page;
  ProgressLog log;
  page.addObserver(&log, "estimatedProgress", NSKeyValueObservingOptions::newValue, &log);
  // Leaves no trace: the first value recorded below is the initial progress set by load().
  page.reportProgress(0.5);  // no load under way
  ASSERT_TRUE(page.load(requestFor("https://example.com/")));
  page.reportProgress(0.6);
  page.finishLoading("Example");
  EXPECT_EQ(log.values, (std::vector<double>{WKWebView::kInitialProgress, 0.6, 1.0}));
  EXPECT_EQ(page.title(), "Example");

  // The page holds a plain pointer to the log, which is destroyed before the page, so it has to be
  // removed first.
  page.removeObserver(&log, "estimatedProgress");
  ASSERT_TRUE(page.followLink(requestFor("https://example.com/2")));
  // Following a link starts another load, which would have added values had the observer still
  // been there.
  EXPECT_EQ(log.values.size(), 3u);
}

TEST(WKWebViewTest, ADelegateThatNeverDecidesCancels) {
  WKWebView page;
  auto delegate = std::make_shared<SilentDelegate>();
  page.setNavigationDelegate(delegate);
  // The undecided navigation counts as refused, so load() returns false and nothing starts
  // loading.
  EXPECT_FALSE(page.load(requestFor("https://example.com/")));
  EXPECT_FALSE(page.followLink(requestFor("https://example.com/link")));
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(delegate->seen, (std::vector<WKNavigationType>{WKNavigationType::other,
                                                           WKNavigationType::linkActivated}));

  // The test holds the only owning reference, and the page does not keep its delegate alive.
  delegate.reset();
  EXPECT_TRUE(page.load(requestFor("https://example.com/"))) << "no delegate allows";
}

}  // namespace
}  // namespace platform
