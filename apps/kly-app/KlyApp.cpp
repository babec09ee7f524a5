/*
 * Wires the link, the serial control and the screens together, and moves the navigation stack as
 * the link comes and goes. start() builds everything in dependency order; from then on the link's
 * events drive the flow: a connection creates and pushes a terminal, and the end of the link
 * brings the stack back to the devices screen. The draft text outlives each terminal in draft_,
 * taken from the old one and given to the next. Everything runs on the main thread, as the link's
 * observers are told there.
 */
#include "apps/kly-app/KlyApp.h"

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "apps/kly-app/FilesScreen.h"
#include "apps/kly-app/HelpScreen.h"
#include "apps/kly-app/SerialSettingsScreen.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"

namespace klyapp {

std::shared_ptr<KlyApp> KlyApp::create(std::shared_ptr<platform::UIWindow> window,
                                       AppSettings settings) {
  // The constructor is private, so make_shared cannot reach it. start() is a separate step because
  // shared_from_this() works only once a shared_ptr owns the object.
  std::shared_ptr<KlyApp> app(new KlyApp(std::move(window), std::move(settings)));
  app->start();
  return app;
}

KlyApp::KlyApp(std::shared_ptr<platform::UIWindow> window, AppSettings settings)
    : window_(std::move(window)), settings_(std::move(settings)) {}

void KlyApp::start() {
  link_ = BridgeLink::create();
  // Built on a reference to the link, so the link has to exist first.
  control_ = std::make_shared<SerialPortControl>(*link_);
  link_->addObserver(control_);
  link_->addObserver(shared_from_this());
  // Nothing is stored before the first successful connection, and then no advertiser is preferred.
  if (const auto last = platform::SecretStore::open()->getString(kLastDeviceKey)) {
    link_->setPreferredIdentifier(*last);
  }
  devices_ = std::make_shared<DevicesScreen>(link_);
  link_->addObserver(devices_);
  nav_ = std::make_shared<dajo::DAJO_BaseNavController>(devices_);
  nav_->setDelegate(
      std::static_pointer_cast<platform::UINavigationControllerDelegate>(shared_from_this()));
  platform::setRootViewController(*window_, nav_);
  window_->makeKeyAndVisible();
}

void KlyApp::report(const std::string& line) const {
  if (settings_.report) {
    settings_.report(line);
  }
}

void KlyApp::linkAdvertisersChanged() {
  const std::size_t count = link_->advertisers().size();
  // The link also calls this when the number of devices is unchanged; only a new count gives a
  // line. Each name brings its own leading space, so two devices A and B read "devices: 2: A B".
  if (count != advertisersReported_) {
    advertisersReported_ = count;
    std::string names;
    for (const auto& advertiser : link_->advertisers()) {
      names += " " + advertiser.name;
    }
    report("devices: " + std::to_string(count) + (names.empty() ? "" : ":" + names));
  }
  if (count == 0 && !link_->unavailableReason().empty()) {
    report("no devices: " + link_->unavailableReason());
  }
}

void KlyApp::linkConnectFailed(const std::string& message) {
  report("connection failed: " + message);
}

// Remembers the device both in the store, for the next launch, and in the link, for the next scan
// of this session. The terminal gets the kept draft before it is pushed, so it appears with the
// text in place.
void KlyApp::linkConnected() {
  const auto& peripheral = link_->peripheral();
  report("connected to " + peripheral->name().value_or(peripheral->identifier()) + ": 连接成功");
  platform::SecretStore::open()->setString(kLastDeviceKey, peripheral->identifier());
  link_->setPreferredIdentifier(peripheral->identifier());
  // Takes down the spinner that DevicesScreen put up when the row was tapped.
  dajo::hideHud(*devices_);
  TerminalScreen::Actions actions{[this] { openSerialSettings(); }, [this] { openFiles(); },
                                  [this] { openHelp(); },
                                  [this](const std::string& line) { report(line); }};
  const auto terminal = std::make_shared<TerminalScreen>(link_, control_, std::move(actions));
  terminal->setDraft(draft_);
  link_->addObserver(terminal);
  // Held weakly, as the link holds its observers, so the navigation stack decides how long the
  // terminal lives.
  terminal_ = terminal;
  nav_->pushViewController(terminal, true);
  dajo::showSuccessMessage(*terminal, "连接成功", true);
}

void KlyApp::linkEnded(const std::string& message, bool byUser) {
  // The draft must be read before the stack is reset below, since that can destroy the terminal.
  // If the terminal is already gone, the earlier draft_ stays.
  if (const auto terminal = terminal_.lock()) {
    draft_ = terminal->draft();
  }
  // Also drops settings, files or help screens lying above the terminal; a stack already showing
  // only the devices screen is left alone.
  if (nav_->viewControllers().size() > 1 || nav_->topViewController() != devices_) {
    nav_->setViewControllers({devices_});
  }
  report("link ended: " + message + (byUser ? " (asked for)" : ""));
  std::string text = message;
  if (!draft_.empty()) {
    text += "\nUnsent text kept for the next connection: " + draft_;
  }
  if (byUser) {
    dajo::showSuccessMessage(*devices_, text, true);
  } else {
    dajo::showLongFailedMessage(*devices_, text);
  }
}

void KlyApp::navigationControllerDidShowAnimated(platform::UINavigationController&,
                                                 platform::UIViewController& viewController, bool) {
  report("screen: " + viewController.title().value_or("?"));
}

void KlyApp::openSerialSettings() {
  // A control frame's confirmation would count as the one a chunk of the transfer waits for.
  if (const auto terminal = terminal_.lock();
      terminal && terminal->transfer() && !terminal->transfer()->isFinished()) {
    dajo::showQuickTipMessage(*terminal, "Wait for the transfer under way");
    return;
  }
  nav_->pushViewController(std::make_shared<SerialSettingsScreen>(
                               control_, [this](const std::string& line) { report(line); }),
                           true);
}

void KlyApp::openFiles() {
  nav_->pushViewController(
      std::make_shared<FilesScreen>(settings_.filesFolder,
                                    [this](const std::filesystem::path& file) {
                                      // The pop comes first, so the terminal is on top again when
                                      // the transfer starts. It may have gone with the link
                                      // meanwhile, hence the lock.
                                      nav_->popViewController(true);
                                      if (const auto terminal = terminal_.lock()) {
                                        terminal->sendFile(file);
                                      }
                                    }),
      true);
}

void KlyApp::openHelp() {
  nav_->pushViewController(std::make_shared<HelpScreen>(settings_.helpPage.string(),
                                                        [this](const std::string& title) {
                                                          report("help page loaded: " + title);
                                                        }),
                           true);
}

}  // namespace klyapp
