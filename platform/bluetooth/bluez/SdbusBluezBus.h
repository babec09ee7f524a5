#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/bluetooth/bluez/Export.h"
#include "platform/bluetooth/bluez/SdbusLoopSource.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// BlueZ over sdbus-c++ on the system bus (DBUS_SYSTEM_BUS_ADDRESS chooses another), driven by our
// run loop: the connection is one of the loop's sources, so every reply and signal is handled on
// the loop's thread and no thread of sdbus-c++'s own runs.
class PLATFORM_BLUETOOTH_BLUEZ_EXPORT SdbusBluezBus final : public BluezBus {
 public:
  // Throws sdbus::Error when there is no system bus to connect to.
  explicit SdbusBluezBus(RunLoop& loop);
  ~SdbusBluezBus() override;
  SdbusBluezBus(const SdbusBluezBus&) = delete;
  SdbusBluezBus& operator=(const SdbusBluezBus&) = delete;

  void subscribe(BluezBusObserver& observer) override;
  void call(BluezCall call, ReplyHandler reply) override;

 private:
  sdbus::IProxy& proxy(const std::string& destination, const std::string& path);
  // Whether the daemon we follow sent it: the unique name that owns org.bluez now.
  bool fromBluez(const sdbus::Message& message) const;
  void ownerChanged(const std::string& owner);

  RunLoop& loop_;
  BluezBusObserver* observer_ = nullptr;
  std::string owner_;    // unique name of org.bluez's owner, empty while it has none
  SdbusLoopSource bus_;  // before the proxies and matches, which use its connection
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
  std::vector<sdbus::Slot> matches_;
};

}  // namespace platform
