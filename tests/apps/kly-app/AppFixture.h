#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/kly-app/KlyApp.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/ProgressOverlay.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace klyapp::test {

// What the chip sent, every byte of it, beside what the terminal keeps.
class ReceivedBytes final : public BridgeLinkObserver {
 public:
  void linkReceived(const platform::ByteData& bytes) override {
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  platform::ByteData all;
};

// The app in a window of its own on the simulated chips, on virtual time, driven by taps.
// Each test is a process of its own, so the manager is fresh for each.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setCurrent(clock);
    platform::SecretStore::setSettings(
        {platform::SecretStoreSettings::Backend::memory, {}, "kly-app-test"});
    std::filesystem::create_directories(folder());
    platform::UIImage::addResourceDirectory(KLY_APP_BUILD_IMAGES);
  }
  // The screens go while the logger they write their last lines to is still there.
  void TearDown() override {
    if (window) {
      platform::setRootViewController(*window, nullptr);
    }
    app.reset();
    window.reset();
    std::filesystem::remove_all(folder());
  }

  // Installs the simulated world as `sim` says and shows the app; the scan then runs a while.
  void start() {
    world = kly::tool::SimulatedRadio::start(sim);
    platform::setDefaultBackend(std::shared_ptr<platform::CBBackend>(world, world->radio().get()));
    window = std::make_shared<platform::UIWindow>();
    app = KlyApp::create(window, {[this](const std::string& line) { reports.push_back(line); },
                                  folder() / "help.html", folder()});
    app->link()->addObserver(received);
    runFor(1.0);
  }

  static std::filesystem::path folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           ("kly-app-" + std::string(info->test_suite_name()) + "-" + info->name());
  }

  static bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return platform::RunLoop::main().runUntil(done, platform::seconds(seconds));
  }
  static void runFor(double seconds) {
    platform::RunLoop::main().runFor(platform::seconds(seconds));
  }

  // A tap on the middle of `view`, through the window, as a finger makes it.
  void tap(const platform::UIView& view) {
    const platform::CGRect b = view.bounds();
    window->tap(view.convertPointToView({b.midX(), b.midY()}, nullptr));
    runFor(0.01);
  }
  void tapAt(platform::CGPoint point) {
    window->tap(point);
    runFor(0.01);
  }

  // The row of the devices list showing `name`, tapped.
  void tapDevice(const std::string& name);
  // Connects to `name` and waits for the terminal.
  std::shared_ptr<TerminalScreen> connect(const std::string& name = "BX726-A");
  // Types `keys` on the terminal's hex keyboard, a tap a key.
  void typeOnKeyboard(const TerminalScreen& terminal, const std::string& keys);
  // Opens the terminal's menu and taps the row titled `title`.
  void chooseFromMenu(const std::string& title);
  // A button among `view`'s subviews by its title.
  static std::shared_ptr<platform::UIButton> button(const platform::UIView& view,
                                                    const std::string& title);
  // The text of the overlay on top of `screen`'s view, title or details; "" when none.
  static std::string overlayText(platform::UIViewController& screen);
  std::shared_ptr<platform::UIViewController> top() const {
    return app->navigation()->topViewController();
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  kly::tool::SimSettings sim;
  std::shared_ptr<kly::tool::SimulatedRadio> world;
  std::shared_ptr<platform::UIWindow> window;
  std::shared_ptr<KlyApp> app;
  std::vector<std::string> reports;
  std::shared_ptr<ReceivedBytes> received = std::make_shared<ReceivedBytes>();
};

}  // namespace klyapp::test
