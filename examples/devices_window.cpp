// A screen in a desktop window: the bridge chips the manager finds, in a list pulled down to
// refresh; a tap on one opens a popup menu beneath it. Quit from the menu, or close the window.
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/PopupMenu.h"
#include "DajoBase/Views/MH_V_RefreshTableView.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/controls/UITableViewDelegate.h"
#include "platform/ui/host/gtk/GtkWindowHost.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"

// Every line at once, for whoever reads them as they come.
void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The bridge chips the scan has found, and those the list shows since its last refresh.
class Devices : public kly::BLEAssistDelegate,
                public platform::UITableViewDataSource,
                public platform::UITableViewDelegate {
 public:
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData&, int) override {
    // Every advertisement is reported, again and again.
    const std::string name = peripheral->name().value_or("");
    if (name.find("BX726") != std::string::npos && found.insert(name).second) {
      say("found: " + name);
    }
  }
  platform::NSInteger tableViewNumberOfRowsInSection(platform::UITableView&,
                                                     platform::NSInteger) override {
    return static_cast<platform::NSInteger>(shown.size());
  }
  std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
      platform::UITableView& table, const platform::NSIndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("device");
    if (!cell) {
      cell = std::make_shared<platform::UITableViewCell>(
          platform::UITableViewCellStyle::defaultStyle, "device");
    }
    cell->textLabel()->setText(shown[static_cast<std::size_t>(path.row)]);
    return cell;
  }
  // A tapped chip: its actions in a popup menu pointing at it.
  void tableViewDidSelectRowAtIndexPath(platform::UITableView& table,
                                        const platform::NSIndexPath& path) override {
    const auto cell = table.cellForRowAtIndexPath(path);
    if (!cell) {
      return;
    }
    dajo::PopupMenu::showRelyOnView(*cell, {"连接 Connect", "退出 Quit"}, std::nullopt, 150,
                                    [](std::int64_t, const std::string& title, dajo::PopupMenu&) {
                                      say("menu: " + title);
                                      if (title == "退出 Quit") {
                                        platform::RunLoop::main().stop();
                                      }
                                    },
                                    {});
    say("menu opened for " + shown[static_cast<std::size_t>(path.row)]);
  }

  std::set<std::string> found;
  std::vector<std::string> shown;
};

class DevicesScreen : public dajo::MH_VC_BaseViewController {
 public:
  explicit DevicesScreen(std::shared_ptr<Devices> devices)
      : MH_VC_BaseViewController(std::nullopt, std::nullopt), devices_(std::move(devices)) {
    setTitle("设备 Devices");
  }
  ~DevicesScreen() override { platform::RunLoop::main().cancelAll(this); }

  void viewDidLoad() override {
    MH_VC_BaseViewController::viewDidLoad();
    // A base screen's view starts below the navigation bar: the list fills it.
    list_ = std::make_shared<dajo::MH_V_RefreshTableView>(view()->bounds());
    list_->setDataSource(devices_);
    list_->setDelegate(devices_);
    // Pulled down past its header: the scan gets half a second more, as a data source would
    // take its time, then the list shows what it has found and the header stops refreshing.
    list_->setRefreshHeaderHandler([this] {
      platform::RunLoop::main().schedule(
          platform::seconds(0.5),
          [this] {
            devices_->shown.assign(devices_->found.begin(), devices_->found.end());
            list_->reloadData();
            list_->endHeaderRefersh();
            say("refreshed: " + std::to_string(devices_->shown.size()) + " bridge chips");
          },
          this);
    });
    view()->addSubview(list_);
    list_->setTableViewRefreshHeader();
  }

 private:
  std::shared_ptr<Devices> devices_;
  std::shared_ptr<dajo::MH_V_RefreshTableView> list_;
};

int main() {
  // DajoBase logs through spdlog's default logger, which writes to standard output (a screen's
  // end is logged, for one); this program keeps standard output for its own lines.
  spdlog::set_default_logger(spdlog::stderr_color_mt("devices_window"));
  auto radio = std::make_shared<platform::SimRadio>();
  radio->addPeripheral(std::make_shared<platform::SimBridgeChip>("BX726-A"));
  radio->addPeripheral(std::make_shared<platform::SimBridgeChip>("BX726-B"));
  platform::setDefaultBackend(radio);
  auto devices = std::make_shared<Devices>();
  kly::KLYBLEManager::getInstance()->setDelegate(devices);

  auto window = std::make_shared<platform::UIWindow>(platform::CGRect{0, 0, 375, 667});
  window->makeKeyAndVisible();  // popup menus show over the key window
  std::string error;
  auto host = platform::GtkWindowHost::open(window, {.title = "KLY devices"}, &error);
  if (!host) {
    std::fprintf(stderr, "devices_window: no window: %s\n", error.c_str());
    return 1;
  }
  platform::setRootViewController(*window, std::make_shared<dajo::DAJO_BaseNavController>(
                                               std::make_shared<DevicesScreen>(devices)));
  platform::RunLoop::main().run();  // until Quit, or the window is closed
  return 0;
}
