#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/bluetooth/bluez/Export.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"

namespace platform {

// A D-Bus value as the BlueZ backend reads it. Integers of every width are widened, object
// paths are text; values of other types are left out by the binding.
using BluezValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>, ByteData,
                                std::map<std::uint16_t, ByteData>, std::map<std::string, ByteData>>;
// Properties of one interface, and the interfaces of one object.
using BluezProperties = std::map<std::string, BluezValue>;
using BluezInterfaces = std::map<std::string, BluezProperties>;
using BluezObjectMap = std::map<std::string, BluezInterfaces>;

// A D-Bus error reply (or a failure to make the call): its name and message.
struct PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezError {
  std::string name;
  std::string message;
};

// One method call to the BlueZ daemon. Arguments are byte arrays ("ay") or option dictionaries
// ("a{sv}"), which is all the calls we make need.
struct PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezCall {
  enum class Returns { nothing, bytes, fdAndMtu, objects };
  std::string path;
  std::string interface;
  std::string method;
  std::vector<std::variant<ByteData, BluezProperties>> arguments;
  Returns returns = Returns::nothing;
};

// What a call returned, filled as its `returns` says.
struct PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezReply {
  ByteData bytes;
  FileDescriptor fd;
  std::uint16_t mtu = 0;
  BluezObjectMap objects;
};

// What the daemon tells us unasked: only signals sent by the current owner of org.bluez reach
// the observer. Every call arrives on the bus's run loop.
class PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezBusObserver {
 public:
  virtual ~BluezBusObserver() = default;
  // Whether org.bluez has an owner: reported once after subscribing and on every change.
  virtual void bluezPresenceChanged(bool present) = 0;
  virtual void bluezInterfacesAdded(const std::string& path, const BluezInterfaces& added) = 0;
  virtual void bluezInterfacesRemoved(const std::string& path,
                                      const std::vector<std::string>& removed) = 0;
  virtual void bluezPropertiesChanged(const std::string& path, const std::string& interface,
                                      const BluezProperties& changed,
                                      const std::vector<std::string>& invalidated) = 0;
};

// The D-Bus binding under the BlueZ backend, kept this small so tests can stand in for it.
// Calls are asynchronous: the reply handler runs later on the loop, never inside call().
class PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezBus {
 public:
  using ReplyHandler = std::function<void(std::optional<BluezError>, BluezReply)>;

  virtual ~BluezBus() = default;
  // Starts the reports; the observer must outlive the bus.
  virtual void subscribe(BluezBusObserver& observer) = 0;
  virtual void call(BluezCall call, ReplyHandler reply) = 0;
};

}  // namespace platform
