#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "apps/kly-app/BridgeLink.h"
#include "apps/kly-app/DevicesScreen.h"
#include "apps/kly-app/SerialPortControl.h"
#include "apps/kly-app/TerminalScreen.h"
#include "platform/ui/core/UIWindow.h"

namespace klyapp {

// Where the app finds what it ships and what it sends.
struct AppSettings {
  // Tells what happened, a line at a time (the app writes it to standard error).
  std::function<void(const std::string& line)> report;
  // The help page, an HTML file.
  std::filesystem::path helpPage;
  // The folder whose files the terminal offers to send.
  std::filesystem::path filesFolder;
};

// The app: a navigation stack rooted in the devices screen, the terminal pushed once a chip is
// connected, serial settings, files and help pushed from there. Losing the link anywhere
// brings the devices screen back with the manager's message; the text typed and not sent is
// kept for the next connection, and the message says so.
class KlyApp final : public BridgeLinkObserver,
                     public platform::UINavigationControllerDelegate,
                     public std::enable_shared_from_this<KlyApp> {
 public:
  // The secret store item holding the identifier of the device last connected.
  static constexpr const char* kLastDeviceKey = "kly_app_last_device";

  // Shows the app in `window`; the manager must be free to take its observer.
  static std::shared_ptr<KlyApp> create(std::shared_ptr<platform::UIWindow> window,
                                        AppSettings settings);

  const std::shared_ptr<BridgeLink>& link() const { return link_; }
  const std::shared_ptr<dajo::DAJO_BaseNavController>& navigation() const { return nav_; }
  const std::shared_ptr<DevicesScreen>& devices() const { return devices_; }
  std::shared_ptr<TerminalScreen> terminal() const { return terminal_.lock(); }
  const std::string& draft() const { return draft_; }

  void openSerialSettings();
  void openFiles();
  void openHelp();

  void linkAdvertisersChanged() override;
  void linkConnectFailed(const std::string& message) override;
  void linkConnected() override;
  void linkEnded(const std::string& message, bool byUser) override;
  // Reports each screen as it comes on top.
  void navigationControllerDidShowAnimated(platform::UINavigationController& navigationController,
                                           platform::UIViewController& viewController,
                                           bool animated) override;

 private:
  KlyApp(std::shared_ptr<platform::UIWindow> window, AppSettings settings);
  void start();
  void report(const std::string& line) const;

  std::shared_ptr<platform::UIWindow> window_;
  AppSettings settings_;
  std::shared_ptr<BridgeLink> link_;
  std::shared_ptr<SerialPortControl> control_;
  std::shared_ptr<DevicesScreen> devices_;
  std::shared_ptr<dajo::DAJO_BaseNavController> nav_;
  std::weak_ptr<TerminalScreen> terminal_;
  std::string draft_;
  std::size_t advertisersReported_ = 0;
};

}  // namespace klyapp
