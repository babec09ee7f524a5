/*
 * Acts on the BlueZ daemon through one system bus connection that lives as long as the object,
 * with a new proxy made on it for each call. The two waits poll the daemon through eventually()
 * and block the calling thread meanwhile; removeDevice() and powerOff() send one request and do
 * not wait for a link to go down. A test that needs the effect on the link follows up with
 * waitUntilDisconnected().
 */
#include "OtherBluezClient.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace kly::tool::testing {

namespace {

const std::string kService = "org.bluez";
const std::string kAdapterPath = "/org/bluez/hci0";
const std::string kAdapter = "org.bluez.Adapter1";

// BlueZ builds a device's object path from its address, so "00:00:00:07:26:A0" gives
// /org/bluez/hci0/dev_00_00_00_07_26_A0. The letters keep their case, and D-Bus paths are
// case-sensitive, so pass the address in upper case as BlueZ writes it.
std::string devicePath(std::string address) {
  std::replace(address.begin(), address.end(), ':', '_');
  return kAdapterPath + "/dev_" + address;
}

// Asks `done` every 20 ms until it holds or `within` has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  // The condition comes before the clock, so it is checked at least once even when `within` is
  // zero, and again after the last sleep. The call can therefore outlast `within` by one sleep and
  // one check.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

OtherBluezClient::OtherBluezClient() : connection_(sdbus::createSystemBusConnection()) {}

OtherBluezClient::~OtherBluezClient() = default;

bool OtherBluezClient::waitForData(const std::string& address, std::chrono::milliseconds within) {
  using Properties = std::map<std::string, sdbus::Variant>;
  using Objects = std::map<sdbus::ObjectPath, std::map<std::string, Properties>>;
  // The closing slash limits the prefix match to objects below the device, where BlueZ puts its
  // services and characteristics.
  const std::string device = devicePath(address) + "/";
  const auto root = sdbus::createProxy(*connection_, kService, "/");
  return eventually(
      [&] {
        Objects objects;
        root->callMethod("GetManagedObjects")
            .onInterface("org.freedesktop.DBus.ObjectManager")
            .storeResultsTo(objects);
        for (const auto& [path, interfaces] : objects) {
          const auto characteristic = interfaces.find("org.bluez.GattCharacteristic1");
          if (!path.starts_with(device) || characteristic == interfaces.end()) {
            continue;
          }
          const auto uuid = characteristic->second.find("UUID");
          const auto value = characteristic->second.find("Value");
          // The order of the tests matters: an iterator is read only once it is known not to be
          // end(). BlueZ may leave Value out of a characteristic, and that counts as no data yet,
          // just like an empty value.
          if (uuid != characteristic->second.end() &&
              uuid->second.get<std::string>() == "0000fff1-0000-1000-8000-00805f9b34fb" &&
              value != characteristic->second.end() &&
              !value->second.get<std::vector<std::uint8_t>>().empty()) {
            return true;
          }
        }
        return false;
      },
      within);
}

bool OtherBluezClient::waitUntilDisconnected(const std::string& address,
                                             std::chrono::milliseconds within) {
  const auto device = sdbus::createProxy(*connection_, kService, devicePath(address));
  return eventually(
      [&] {
        // An sdbus::Error ends this wait with true, whereas in waitForData() it reaches the
        // caller.
        try {
          return !device->getProperty("Connected").onInterface("org.bluez.Device1").get<bool>();
        } catch (const sdbus::Error&) {
          return true;  // the daemon forgot the device: no link either
        }
      },
      within);
}

void OtherBluezClient::removeDevice(const std::string& address) {
  const auto adapter = sdbus::createProxy(*connection_, kService, kAdapterPath);
  // RemoveDevice belongs to the adapter and takes the device's object path, not its address.
  adapter->callMethod("RemoveDevice")
      .onInterface(kAdapter)
      .withArguments(sdbus::ObjectPath(devicePath(address)));
}

void OtherBluezClient::powerOff() {
  const auto adapter = sdbus::createProxy(*connection_, kService, kAdapterPath);
  adapter->setProperty("Powered").onInterface(kAdapter).toValue(false);
}

}  // namespace kly::tool::testing
