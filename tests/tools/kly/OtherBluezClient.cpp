#include "OtherBluezClient.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <thread>

namespace kly::tool::testing {

namespace {

const std::string kService = "org.bluez";
const std::string kAdapterPath = "/org/bluez/hci0";
const std::string kAdapter = "org.bluez.Adapter1";

std::string devicePath(std::string address) {
  std::replace(address.begin(), address.end(), ':', '_');
  return kAdapterPath + "/dev_" + address;
}

}  // namespace

OtherBluezClient::OtherBluezClient() : connection_(sdbus::createSystemBusConnection()) {}

OtherBluezClient::~OtherBluezClient() = default;

bool OtherBluezClient::waitResolved(const std::string& address, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  const auto device = sdbus::createProxy(*connection_, kService, devicePath(address));
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      if (device->getProperty("ServicesResolved").onInterface("org.bluez.Device1").get<bool>()) {
        return true;
      }
    } catch (const sdbus::Error&) {
      // not known to the daemon yet
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void OtherBluezClient::removeDevice(const std::string& address) {
  const auto adapter = sdbus::createProxy(*connection_, kService, kAdapterPath);
  adapter->callMethod("RemoveDevice")
      .onInterface(kAdapter)
      .withArguments(sdbus::ObjectPath(devicePath(address)));
}

void OtherBluezClient::powerOff() {
  const auto adapter = sdbus::createProxy(*connection_, kService, kAdapterPath);
  adapter->setProperty("Powered").onInterface(kAdapter).toValue(false);
}

}  // namespace kly::tool::testing
