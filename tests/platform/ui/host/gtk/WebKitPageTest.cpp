/*
 * Drives the web screen against a real page in a GTK window, with xdotool doing the clicking and a
 * child Python process serving the site over loopback. The site outlives the inner block that
 * holds the controllers and the window, so the server is stopped and its folder removed last.
 * Loading, titles and clicks arrive through the main run loop, so a step that changes the page is
 * followed by turning that loop until the effect shows. Links meant for other apps are caught by a
 * URL handler installed before the block.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Controllers/MH_VC_WebController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/UIProgressView.h"
#include "platform/ui/host/gtk/GtkWindowHost.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "platform/web/URLOpener.h"
#include "tests/platform/ui/RenderChecks.h"
#include "tests/platform/ui/host/gtk/XSession.h"
#include "tests/support/Counterpart.h"

namespace {

using platform::CGRect;
using testing_support::Screenshot;
using testing_support::XSession;

// Two pages with big links, served over HTTP on loopback by Python's own server.
class Site {
 public:
  Site() {
    // The process id keeps apart the folders of test programs that run side by side.
    folder_ = std::filesystem::temp_directory_path() / ("kly-site-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The fixed heights let a click aim by arithmetic: the first link spans y 100 to 200, the gap
    // in one.html takes 20, and the second link spans 220 to 320.
    const std::string style =
        "<style>body{margin:0;padding-top:100px} a{display:block;height:100px;"
        "background:#8c8}</style>";
    write("one.html",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>第一页 One"
          "</title>" +
              style +
              "</head><body>"
              "<a href=\"https://apps.apple.com/app/id1\">App Store</a>"
              "<div style=\"height:20px\"></div>"
              "<a href=\"two.html\">Two</a></body></html>");
    write("two.html",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>第二页 Two"
          "</title></head><body>Two</body></html>");
  }
  ~Site() {
    // server_ is -1 before start() and after a failed fork, and kill(-1, ...) would signal every
    // process this user may signal.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }

  // The address of `page`, or empty when Python cannot serve.
  std::string start() {
    int fds[2];
    if (::pipe(fds) != 0)
      return {};
    // Port 0 lets the system choose a free port, and the server's first line tells which. That
    // line would sit in Python's buffer without -u, because its output is a pipe. If python3
    // cannot run, the child exits without a word and start() gives an empty address.
    server_ = ::fork();
    if (server_ == 0) {
      ::dup2(fds[1], STDERR_FILENO);
      ::dup2(fds[1], STDOUT_FILENO);
      ::execlp("python3", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1",
               "--directory", folder_.c_str(), "0", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(fds[0]);
    // For a line holding " port 43210 (", the six characters of " port " are skipped and stoi
    // stops at the space after the digits, giving 43210.
    const auto at = line.find(" port ");
    if (at == std::string::npos)
      return {};
    return "http://127.0.0.1:" + std::to_string(std::stoi(line.substr(at + 6))) + "/";
  }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name) << text;
  }
  std::filesystem::path folder_;
  pid_t server_ = -1;
};

// The sanitizer check comes before XSession::start(), so a skipped run starts no X server.
class WebKitPageTest : public testing::Test {
 protected:
  void SetUp() override {
    spdlog::set_level(spdlog::level::off);
    if (XSession::unfollowable())
      GTEST_SKIP() << "ThreadSanitizer cannot follow GLib's threads";
    if (const auto why = XSession::start(); !why.empty())
      return testing_support::missingCounterpart(why);
  }
};

TEST_F(WebKitPageTest, TheWebScreenLoadsARealPageFollowsItsLinksByItsRulesAndGoesBack) {
  Site site;
  const std::string root = site.start();
  if (root.empty())
    return testing_support::missingCounterpart("python3's http.server did not start");

  // Addresses given to URLOpener land here, which is how the test sees a link leave the page.
  std::vector<std::string> opened;
  const auto formerOpener = platform::URLOpener::setHandler(
      [&](const platform::NSURL& url) { opened.push_back(url.absoluteString()); });
  {
    auto base = std::make_shared<dajo::MH_VC_BaseViewController>(std::nullopt, std::nullopt);
    auto nav = std::make_shared<dajo::DAJO_BaseNavController>(base);
    auto window = std::make_shared<platform::UIWindow>(CGRect{0, 0, 375, 667});
    std::string error;
    auto host = platform::GtkWindowHost::open(window, {.title = "kly-test-web"}, &error);
    ASSERT_TRUE(host) << error;
    platform::setRootViewController(*window, nav);
    nav->viewWillAppear(false);
    nav->viewDidAppear(false);

    auto web = std::make_shared<dajo::MH_VC_WebController>(std::nullopt, std::nullopt);
    web->setUrl(root + "one.html");
    nav->pushViewController(web, false);
    const auto& page = web->webView();
    std::vector<double> progress;
    // Keeps the new value of a change only when it is a double; a change without one adds nothing.
    struct Recorder : platform::NSKeyValueObserver {
      std::vector<double>* seen = nullptr;
      void observeValue(const std::optional<std::string>&, const void*,
                        const std::optional<platform::NSKeyValueChange>& change,
                        const void*) override {
        if (change && change->newValue)
          if (const auto* value = std::get_if<double>(&*change->newValue))
            seen->push_back(*value);
      }
    } recorder;
    recorder.seen = &progress;
    page->addObserver(&recorder, "estimatedProgress",
                      platform::NSKeyValueObservingOptions::newValue, nullptr);

    ASSERT_TRUE(XSession::turnUntil([&] { return web->title() == "第一页 One"; }))
        << "the page's title becomes the screen's";
    EXPECT_TRUE(page->isBackedByEngine());
    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.back(), 1.0) << "progress is the engine's, to the end";
    EXPECT_FALSE(web->progressView()->superview()) << "the loading bar is gone once loaded";
    EXPECT_FALSE(page->canGoBack());
    XSession::settle();

    // The links, where the page lies in the window.
    const CGRect area = page->convertRectToView(page->bounds(), nullptr);
    // xdotool prints one window id per line, and the first is taken.
    const std::string id = [] {
      const auto out = XSession::run({"xdotool", "search", "--name", "kly-test-web"});
      return out.substr(0, out.find('\n'));
    }();
    // `y` is measured from the page's top edge, so the heights in the style above can be used as
    // they are, wherever the page lies in the window.
    auto clickAt = [&](int y) {
      XSession::run({"xdotool", "mousemove", "--window", id,
                     std::to_string(static_cast<int>(area.minX()) + 100),
                     std::to_string(static_cast<int>(area.minY()) + y), "click", "1"});
    };
    // 150 is the middle of the first link.
    clickAt(150);
    ASSERT_TRUE(XSession::turnUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://apps.apple.com/app/id1"});
    // About 160 ms of turning gives a wrongly followed link time to change the title before it is
    // checked.
    XSession::settle(10);
    EXPECT_EQ(web->title(), "第一页 One") << "the App Store link does not load in the page";

    // 270 is the middle of the second link.
    clickAt(270);
    ASSERT_TRUE(XSession::turnUntil([&] { return page->title() == "第二页 Two"; }));
    EXPECT_TRUE(page->canGoBack());
    page->goBack();
    ASSERT_TRUE(XSession::turnUntil([&] { return page->title() == "第一页 One"; }));
    // Only two.html was added to the history, so one step back reaches its start.
    EXPECT_FALSE(page->canGoBack());

    // The page shows where the web view is, and steps aside for the sheet drawn over it.
    const platform::UIColor link{0x88 / 255.0, 0xcc / 255.0, 0x88 / 255.0, 1};
    const int linkX = static_cast<int>(area.minX()) + 100;
    const int linkY = static_cast<int>(area.minY()) + 150;
    XSession::settle(10);
    // The same pixel, in the middle of the first link, is read before and after the sheet opens,
    // so the second check fails if the page stays painted on top.
    EXPECT_TRUE(platform::near(Screenshot("kly-test-web").pixel(linkX, linkY), link, 0.05));
    web->moreAction();
    XSession::settle(10);
    EXPECT_FALSE(platform::near(Screenshot("kly-test-web").pixel(linkX, linkY), link, 0.05));
    // `recorder` is destroyed before `web` when the block ends, so it must leave the page's
    // observers first.
    page->removeObserver(&recorder, "estimatedProgress");
  }
  platform::URLOpener::setHandler(formerOpener);
}

}  // namespace
