// Advertisements as the simulated radio hands them over in a scan: any name, signal strength and
// map, reported by the central, logged by the manager and passed to its observer, then shown with
// the advertisement texts. Each reaches the observer once and unchanged, and the manager's log
// line is whole text whenever what it describes is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "fuzz/AdvertisementInput.h"
#include "fuzz/Utf8.h"
#include "platform/bluetooth/sim/SimPeripheral.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"

namespace {

class Observer final : public kly::BLEAssistDelegate {
 public:
  std::size_t discoveries = 0;
  std::optional<std::string> name;
  platform::AdvertisementData advertisement;
  int rssi = 0;

  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData& data,
                                       int strength) override {
    ++discoveries;
    name = peripheral->name();
    advertisement = data;
    rssi = strength;
  }
};

// One advertiser in range of the manager's scan, on virtual time.
struct World {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::SimRadio> radio;
  std::shared_ptr<platform::SimPeripheral> advertiser =
      std::make_shared<platform::SimPeripheral>(std::nullopt, std::vector<platform::SimService>{});
  std::shared_ptr<Observer> observer = std::make_shared<Observer>();
  std::shared_ptr<kly::KLYBLEManager> manager;

  World() {
    platform::Clock::setCurrent(clock);
    radio = std::make_shared<platform::SimRadio>();
    radio->addPeripheral(advertiser);
    platform::setDefaultBackend(radio);
    manager = kly::KLYBLEManager::getInstance();
    manager->setDelegate(observer);
    if (!platform::RunLoop::main().runUntil([&] { return manager->centralManager()->isScanning(); },
                                            platform::seconds(1)))
      __builtin_trap();
  }
};

World& world() {
  static World instance;
  return instance;
}

// Whether every text the log line describes is UTF-8: names, keys and text values.
bool describesText(const std::optional<std::string>& name,
                   const platform::AdvertisementData& advertisement) {
  if (name && !fuzzing::isUtf8(*name))
    return false;
  for (const auto& [key, value] : advertisement) {
    if (!fuzzing::isUtf8(key))
      return false;
    if (const auto* text = std::get_if<std::string>(&value); text && !fuzzing::isUtf8(*text))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::optional<std::string> name =
      in.ConsumeBool() ? std::nullopt : std::optional(in.ConsumeRandomLengthString(40));
  const int rssi = in.ConsumeIntegral<int>();
  const platform::AdvertisementData advertisement = fuzzing::advertisementFrom(in);

  World& w = world();
  w.advertiser->setName(name);
  w.advertiser->setRSSI(rssi);
  w.advertiser->setAdvertisementData(advertisement);
  w.manager->clearLog();
  const std::size_t seen = w.observer->discoveries;
  if (!platform::RunLoop::main().runUntil([&] { return w.observer->discoveries > seen; },
                                          2 * w.advertiser->advertisingInterval()))
    __builtin_trap();

  // Delivered once, as advertised.
  if (w.observer->discoveries != seen + 1 || w.observer->name != name || w.observer->rssi != rssi ||
      w.observer->advertisement != advertisement)
    __builtin_trap();
  const auto log = w.manager->readLog();
  if (log.size() != 1 || log.front().find("发现设备：") != 9 ||
      (describesText(name, advertisement) && !fuzzing::isUtf8(log.front())))
    __builtin_trap();

  // Every text can be shown; the local name is shown as advertised.
  for (const auto* key : fuzzing::kAdvertisementKeys) {
    (void)kly::CBAdvertisementData::getAdvertisementDataStringValue(w.observer->advertisement,
                                                                    *key);
  }
  const auto named = advertisement.find(platform::CBAdvertisementDataLocalNameKey);
  const auto* localName =
      named == advertisement.end() ? nullptr : std::get_if<std::string>(&named->second);
  if (localName &&
      kly::CBAdvertisementData::getAdvertisementDataStringValue(
          w.observer->advertisement, platform::CBAdvertisementDataLocalNameKey) != *localName)
    __builtin_trap();
  return 0;
}
