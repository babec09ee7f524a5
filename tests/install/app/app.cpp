// An app of both libraries: the manager finds a simulated bridge chip and reports it to this
// app as its observer, and a user record is read from JSON, a bad one giving the library's
// error. Prints one line per result.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/MHUser.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "KLYBLELibrary/ResourceBundle.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

namespace {

class App : public kly::BLEAssistDelegate {
 public:
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData& /*advertisement*/,
                                       int /*rssi*/) override {
    found = found || peripheral->name() == "BX726-1";
  }
  bool found = false;
};

}  // namespace

int main() {
  const auto user =
      dajo::MHUser::fromJson(nlohmann::json::parse(R"({"user_id": 7, "name": "Ann"})"));
  std::printf("user %lld %s\n", static_cast<long long>(user->userId()),
              user->userName().value_or("").c_str());
  try {
    dajo::MHUser::fromJson(nlohmann::json::parse(R"({"name": "no id"})"));
    std::puts("no decoding error");
  } catch (const dajo::DecodingError&) {
    std::puts("decoding error caught");
  }

  auto radio = std::make_shared<platform::SimRadio>();
  radio->addPeripheral(std::make_shared<platform::SimBridgeChip>("BX726-1"));
  platform::setDefaultBackend(radio);
  auto app = std::make_shared<App>();
  kly::KLYBLEManager::getInstance()->setDelegate(app);
  platform::RunLoop::main().runUntil([&] { return app->found; }, platform::seconds(10));
  std::printf("bridge chip %s\n", app->found ? "found" : "not found");
  std::printf("resources %s\n", kly::resourceBundle().c_str());
  return 0;
}
