// Scan for bridge chips, connect to the first one found, see its bridge service set up, and
// disconnect. The app is the manager's observer; every report arrives on the main run loop.
#include <cstdio>
#include <memory>
#include <string>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

using PeripheralPtr = std::shared_ptr<platform::CBPeripheral>;

class App : public kly::BLEAssistDelegate {
 public:
  void BLEManagerDidDiscoverPeripheral(const PeripheralPtr& peripheral,
                                       const platform::AdvertisementData&, int rssi) override {
    // The scan runs by itself from power-on and reports every advertiser, again and again.
    if (chip || peripheral->name().value_or("").find("BX726") == std::string::npos) {
      return;
    }
    chip = peripheral;
    std::printf("found %s at %d dBm\n", peripheral->name()->c_str(), rssi);
    kly::KLYBLEManager::getInstance()->connect(peripheral);  // gives up after 2.0 s
  }
  void BLEManagerDidPeripheralConnectUpateState(
      const PeripheralPtr& peripheral, const std::optional<platform::NSError>& error) override {
    if (!error) {
      std::printf("connected to %s\n", peripheral->name()->c_str());
      return;
    }
    // A link you close yourself is reported like a lost one: "已断开连接", code 1001.
    std::printf("link ended: %s (%lld)\n", error->message().c_str(),
                static_cast<long long>(error->code));
    ended = true;
  }
  void BLEManagerService(const std::shared_ptr<platform::CBService>& service,
                         const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list,
                         const std::optional<platform::NSError>&) override {
    std::string names;
    for (const auto& characteristic : list) {
      names += " " + characteristic->UUID().UUIDString();
    }
    std::printf("service %s:%s\n", service->UUID().UUIDString().c_str(), names.c_str());
    ready = service->UUID().UUIDString() == "FFF0";
  }

  PeripheralPtr chip;
  bool ready = false;
  bool ended = false;
};

int main() {
  // A simulated bridge chip to talk to; on real hardware, set the BlueZ backend instead.
  auto radio = std::make_shared<platform::SimRadio>();
  radio->addPeripheral(std::make_shared<platform::SimBridgeChip>("BX726-1"));
  platform::setDefaultBackend(radio);

  auto app = std::make_shared<App>();
  auto manager = kly::KLYBLEManager::getInstance();
  manager->setDelegate(app);  // held weakly: keep `app` alive
  auto& loop = platform::RunLoop::main();
  if (!loop.runUntil([&] { return app->ready; }, platform::seconds(10))) {
    std::puts("no bridge chip set up");
    return 1;
  }
  std::printf("write limits: %lld bytes with response, %lld without\n",
              static_cast<long long>(manager->writeWithMaxLen()),
              static_cast<long long>(manager->writeWithoutMaxLen()));
  manager->disconnect(app->chip);
  loop.runUntil([&] { return app->ended; }, platform::seconds(10));
  return 0;
}
