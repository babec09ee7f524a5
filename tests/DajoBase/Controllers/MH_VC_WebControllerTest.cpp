/*
 * Runs MH_VC_WebController against a headless web view, where the tests themselves play the page
 * by reporting progress, titles, failures and tapped links. Loading the screen's view starts the
 * load of the address set before; the page events then reach the screen, which updates its title,
 * spinner and loading bar or decides whether a link is followed. Addresses handed to the system
 * end up in the fixture's `opened` list instead of leaving the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_WebController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/screens/ProgressOverlay.h"
#include "platform/ui/screens/UIAlertController.h"
#include "platform/web/URLOpener.h"

namespace dajo {
namespace {

using platform::NSURL;
using platform::NSURLRequest;
using platform::ProgressOverlay;

constexpr const char* kPage = "https://example.com/article?id=7";

NSURLRequest requestFor(const char* text) {
  return {.URL = NSURL::URLWithString(text)};
}

class WebControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler is global and captures the fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    platform::URLOpener::setHandler(
        [this](const NSURL& url) { opened.push_back(url.absoluteString()); });
    // Must be set before the view loads, since loading reads the address and starts the request.
    web->setUrl(kPage);
  }
  void TearDown() override { platform::URLOpener::setHandler({}); }

  // Pushes the screen; an animated push leaves it loaded but not yet appeared.
  void push(bool animated) { nav->pushViewController(web, animated); }
  void finishTransitions() { platform::RunLoop::main().runFor(platform::seconds(1)); }
  std::shared_ptr<ProgressOverlay> overlay() {
    return ProgressOverlay::overlayForView(*web->view());
  }
  // The loading bar is a subview of the navigation bar, not of the screen, so it has to be taken
  // off separately when the screen goes.
  bool barIsOnNavigationBar() { return web->progressView()->superview() == nav->navigationBar(); }

  // A plain screen lies below the web screen, so a stack of one means that the web screen has been
  // left.
  std::shared_ptr<DAJO_BaseNavController> nav = std::make_shared<DAJO_BaseNavController>(
      std::make_shared<MH_VC_BaseViewController>(std::nullopt, std::nullopt));
  std::shared_ptr<MH_VC_WebController> web =
      std::make_shared<MH_VC_WebController>(std::nullopt, std::nullopt);
  std::vector<std::string> opened;
};

TEST_F(WebControllerTest, LoadingTheViewStartsTheLoadUnderASpinnerWithTheBarBelowTheNavBar) {
  push(false);
  const auto& page = web->webView();
  EXPECT_TRUE(page->isLoading());
  ASSERT_TRUE(overlay());
  EXPECT_EQ(overlay()->mode(), ProgressOverlay::Mode::spinner);
  EXPECT_FALSE(overlay()->label()->text());
  EXPECT_EQ(page->frame(), web->view()->bounds());
  EXPECT_FALSE(page->scrollView()->showsVerticalScrollIndicator());
  EXPECT_EQ(page->navigationDelegate().get(),
            static_cast<platform::WKNavigationDelegate*>(web.get()));

  ASSERT_TRUE(barIsOnNavigationBar());
  const auto barSize = nav->navigationBar()->bounds().size;
  // The bar is 2 points high along the lower edge: in a 44 point navigation bar it would start at
  // y 42.
  EXPECT_EQ(web->progressView()->frame(),
            platform::CGRect(0, barSize.height - 2, barSize.width, 2));
  EXPECT_EQ(web->progressView()->tintColor(),
            platform::UIColor(0.6576177, 0.7789519, 0.2271373, 1.0));
}

TEST_F(WebControllerTest, LeftButtonIsAnImageBackWhenAskedThenCloseOnceAppeared) {
  web->setNeedClose(true);
  // The animated push stops between loading and appearing, the only time the image button can be
  // seen.
  push(true);
  ASSERT_EQ(web->navigationItem().leftBarButtonItems().size(), 1u);
  EXPECT_FALSE(web->navigationItem().leftBarButtonItems()[0]->title());
  ASSERT_EQ(web->navigationItem().rightBarButtonItems().size(), 1u);
  EXPECT_TRUE(web->navigationItem().rightBarButtonItems()[0]->hasAction());

  // Appearing replaces the image button with the text button.
  finishTransitions();
  const auto close = web->navigationItem().leftBarButtonItems().at(0);
  EXPECT_EQ(close->title(), "关闭");
  EXPECT_EQ(close->titleTextAttributes(platform::UIControlState::normal)->font,
            platform::UIFont::systemFontOfSize(16));

  // Without setNeedClose the left side stays empty until the screen appears.
  const auto plain = std::make_shared<MH_VC_WebController>(std::nullopt, std::nullopt);
  nav->pushViewController(plain, true);
  EXPECT_TRUE(plain->navigationItem().leftBarButtonItems().empty());
}

TEST_F(WebControllerTest, NavigationPolicyHandsAppStoreAndOtherSchemesToTheSystem) {
  struct Case {
    const char* url;
    bool followed;
  };
  // The refused addresses come first on purpose: a followed one becomes the page's URL when it
  // finishes, and the check against kPage would no longer hold. The upper-case HTTPS entry is
  // handed over because the scheme is compared with case, while the relative address, having no
  // scheme, is followed.
  const Case cases[] = {
      {"https://apps.apple.com/cn/app/id414478124", false},
      {"itms-apps://apps.apple.com/app/id414478124", false},
      {"tel:10086", false},
      {"mailto:someone@example.com", false},
      {"HTTPS://example.com/", false},
      {"https://example.com/next", true},
      {"http://example.com/plain", true},
      {"relative/page.html", true},
  };
  push(false);
  const auto& page = web->webView();
  // Ends the first load, so URL() holds kPage before the first link is tapped.
  page->finishLoading("首页");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    EXPECT_EQ(page->followLink(requestFor(c.url)), c.followed);
    EXPECT_EQ(opened, c.followed ? std::vector<std::string>{} : std::vector<std::string>{c.url});
    if (!c.followed) {
      EXPECT_EQ(page->URL()->absoluteString(), kPage) << "the page stays";
    }
    // Completes a followed link before the next case; after a refused one no load is under way and
    // the call does nothing.
    page->finishLoading("首页");
  }
  EXPECT_TRUE(page->followLink(NSURLRequest{})) << "a request without URL";
}

TEST_F(WebControllerTest, AddressThatDoesNotParseShowsAnEmptyScreen) {
  for (const char* address : {"", "not a url", "http://[::1/"}) {
    SCOPED_TRACE(address);
    // A fresh screen for each address, because the load starts just once, when the view loads.
    const auto screen = std::make_shared<MH_VC_WebController>(std::nullopt, std::nullopt);
    screen->setUrl(address);
    screen->view();
    EXPECT_FALSE(screen->webView()->isLoading());
    EXPECT_FALSE(ProgressOverlay::overlayForView(*screen->view()));
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(WebControllerTest, TitleAndLoadingBarFollowTheFirstLoadOnly) {
  web->setTitle("网页");
  push(false);
  const auto& page = web->webView();
  page->reportProgress(0.5);
  EXPECT_FLOAT_EQ(web->progressView()->progress(), 0.5f);
  EXPECT_TRUE(barIsOnNavigationBar());
  // The load is not finished yet, but close to 1 the bar already leaves; at 0.5 it was still
  // there.
  page->reportProgress(0.995);
  EXPECT_FALSE(barIsOnNavigationBar());

  page->finishLoading(std::nullopt);
  EXPECT_EQ(web->title(), "网页") << "no page title keeps the screen's";
  EXPECT_FALSE(overlay());

  // The first load took the bar off for good, so a later load changes the title but shows no bar.
  ASSERT_TRUE(page->followLink(requestFor("https://example.com/next")));
  page->reportProgress(0.3);
  EXPECT_FALSE(barIsOnNavigationBar()) << "not put back for later loads";
  page->finishLoading("下一页");
  EXPECT_EQ(web->title(), "下一页");
}

TEST_F(WebControllerTest, FailedLoadRemovesTheSpinner) {
  push(false);
  web->webView()->failLoading(platform::NSError::make("NSURLErrorDomain", -1009, "offline"));
  EXPECT_FALSE(overlay());
}

TEST_F(WebControllerTest, OpenInBrowserAlwaysOpensTheConfiguredAddress) {
  push(false);
  const auto& page = web->webView();
  page->finishLoading("首页");
  // Moves the page away from kPage, so the last check can tell the configured address from the
  // current one.
  ASSERT_TRUE(page->followLink(requestFor("https://example.com/elsewhere")));
  page->finishLoading("别处");

  web->navigationItem().rightBarButtonItems().at(0)->tap();
  // The cast gives null if nothing or another kind of screen is presented, and the assertion then
  // stops the test.
  const auto sheet =
      std::dynamic_pointer_cast<platform::UIAlertController>(web->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preferredStyle(), platform::UIAlertControllerStyle::actionSheet);
  EXPECT_EQ(sheet->title(), "");
  EXPECT_EQ(sheet->message(), "选择操作");
  ASSERT_EQ(sheet->actions().size(), 2u);
  EXPECT_EQ(sheet->actions()[0]->title(), "取消");
  EXPECT_EQ(sheet->actions()[0]->style(), platform::UIAlertActionStyle::cancel);
  EXPECT_EQ(sheet->actions()[1]->style(), platform::UIAlertActionStyle::defaultStyle);

  EXPECT_TRUE(sheet->tapAction("系统浏览器中打开"));
  EXPECT_EQ(opened, std::vector<std::string>{kPage});
}

TEST_F(WebControllerTest, OpenInBrowserDoesNothingOnceTheScreenIsGone) {
  push(false);
  web->moreAction();
  const auto sheet =
      std::dynamic_pointer_cast<platform::UIAlertController>(web->presentedViewController());
  ASSERT_TRUE(sheet);
  nav->popViewController(false);
  // The pop released the stack's reference and this releases the fixture's. The sheet is still
  // held here, so its action must not keep the screen alive or rely on it: the tap is accepted but
  // opens nothing.
  web.reset();
  EXPECT_TRUE(sheet->tapAction("系统浏览器中打开"));
  EXPECT_TRUE(opened.empty());
}

TEST_F(WebControllerTest, CloseLeavesTheScreenEvenWithPageHistory) {
  push(false);
  const auto& page = web->webView();
  page->finishLoading("首页");
  ASSERT_TRUE(page->followLink(requestFor("https://example.com/next")));
  page->finishLoading("下一页");
  // The page could go back, so the tap below shows that closing pops the screen instead of
  // stepping through page history.
  ASSERT_TRUE(page->canGoBack());

  web->navigationItem().leftBarButtonItems().at(0)->tap();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(WebControllerTest, TeardownStopsObservingAndTakesTheBarOff) {
  push(false);
  // Both copies keep the page and the bar alive after the screen is destroyed, so they can still
  // be inspected.
  const auto page = web->webView();
  const auto loadingBar = web->progressView();
  nav->popViewController(false);
  web.reset();
  EXPECT_FALSE(page->navigationDelegate());
  EXPECT_FALSE(loadingBar->superview());
  // The web view stores observers as raw pointers. Had the screen not removed itself, this report
  // would call a destroyed object.
  page->reportProgress(0.5);
  page->finishLoading("no one is told");
}

}  // namespace
}  // namespace dajo
