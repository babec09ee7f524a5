#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/bluetooth/bluez/BluezBus.h"

namespace platform {

// The daemon's objects as we last heard of them: filled by GetManagedObjects and kept current by
// InterfacesAdded, InterfacesRemoved and PropertiesChanged.
class BluezObjects {
 public:
  void reset(BluezObjectMap objects);
  void clear();
  void add(const std::string& path, const BluezInterfaces& interfaces);
  void remove(const std::string& path, const std::vector<std::string>& interfaces);
  // Makes the objects below `path` (not `path` itself) those of `objects` below it: a fresh
  // GetManagedObjects reply for one device.
  void replaceBelow(const std::string& path, const BluezObjectMap& objects);
  // Applies a change to an object we know; false when the object or interface is unknown.
  bool change(const std::string& path, const std::string& interface, const BluezProperties& changed,
              const std::vector<std::string>& invalidated);

  // The properties of one interface of one object, or null.
  const BluezProperties* find(const std::string& path, const std::string& interface) const;
  // The paths of objects with that interface whose property `key` is the object path `parent`
  // (services of a device, characteristics of a service), or every such object when empty.
  std::vector<std::string> withInterface(const std::string& interface, const std::string& key = {},
                                         const std::string& parent = {}) const;

  // A property of the stated type, or none (missing, or of another type).
  template <typename T>
  static std::optional<T> get(const BluezProperties* properties, const std::string& key) {
    if (properties == nullptr) {
      return std::nullopt;
    }
    auto it = properties->find(key);
    if (it == properties->end()) {
      return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&it->second)) {
      return *value;
    }
    return std::nullopt;
  }

 private:
  BluezObjectMap objects_;
};

}  // namespace platform
