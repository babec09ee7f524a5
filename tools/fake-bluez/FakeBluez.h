#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bluetooth/sim/SimRadio.h"
#include "tools/fake-bluez/FakeDevice.h"

namespace fakebluez {

// A BlueZ daemon for tests, in the manner of bluetoothd 5.66, over a simulated radio: the
// ObjectManager at "/", one org.bluez.Adapter1 and a Device1 for every peripheral the radio has
// reported. D-Bus requests become requests to the radio, and the radio's reports become replies,
// objects and PropertiesChanged signals. Each rule names the daemon's code it copies.
class FakeBluez {
 public:
  FakeBluez(platform::RunLoop& loop, sdbus::IConnection& connection,
            std::shared_ptr<platform::SimRadio> radio, const std::string& adapter);
  ~FakeBluez();
  FakeBluez(const FakeBluez&) = delete;
  FakeBluez& operator=(const FakeBluez&) = delete;

  // The controller refuses to start discovering: every StartDiscovery fails.
  void setRefusesDiscovery(bool refuses) { refusesDiscovery_ = refuses; }

 private:
  class RadioClient;
  using Options = std::map<std::string, sdbus::Variant>;

  void setDiscoveryFilter(const Options& filter);
  void startDiscovery();
  void stopDiscovery();
  void setPowered(bool on);
  void removeDevice(sdbus::Result<>&& result, const std::string& path);
  void clientLeft(const std::string& name);
  void discoveryEnded();
  void forget(const std::string& identifier);
  std::string sender() const;

  // Reports of the radio.
  void discovered(const std::string& identifier, const std::optional<std::string>& name,
                  const platform::AdvertisementData& advertisement, int rssi);
  FakeDevice* device(const std::string& identifier);

  std::shared_ptr<platform::SimRadio> radio_;
  std::shared_ptr<RadioClient> client_;
  DeviceContext context_;
  std::unique_ptr<sdbus::IObject> root_;
  std::unique_ptr<sdbus::IObject> adapter_;
  std::optional<std::vector<platform::CBUUID>> filter_;
  std::set<std::string> discoverers_;  // bus names with a discovery session
  bool refusesDiscovery_ = false;
  std::map<std::string, std::unique_ptr<FakeDevice>> devices_;
  sdbus::Slot clientWatch_;
};

}  // namespace fakebluez
