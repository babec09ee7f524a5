#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/Export.h"

namespace platform {

// What a program gives the backend it chooses.
struct PLATFORM_BLUETOOTH_EXPORT CBBackendSettings {
  std::string adapter;  // the adapter to use ("hci1"); empty takes the first
  // Settings of a type the backend's registration names, for backends that need more.
  std::any extra;
};

// Makes the backend on the main run loop; throws std::runtime_error saying why it cannot.
using CBBackendMaker = std::function<std::shared_ptr<CBBackend>(const CBBackendSettings&)>;

// Bluetooth stacks by name. Each backend's own target registers it with a namespace-scope
// CBBackendRegistration, in a source that the program itself compiles (so that no linker drops
// it); a program then offers what it was built with and chooses by name.
class PLATFORM_BLUETOOTH_EXPORT CBBackendRegistration {
 public:
  CBBackendRegistration(std::string name, std::string summary, CBBackendMaker make);
};

struct PLATFORM_BLUETOOTH_EXPORT CBRegisteredBackend {
  std::string name;     // "bluez"
  std::string summary;  // "BlueZ over the system bus"
};

// What the program was built with, by name.
PLATFORM_BLUETOOTH_EXPORT std::vector<CBRegisteredBackend> registeredBackends();
// The backend `name` made with `settings`; none when no backend has that name.
PLATFORM_BLUETOOTH_EXPORT std::shared_ptr<CBBackend> makeBackend(const std::string& name,
                                                                 const CBBackendSettings& settings);

}  // namespace platform
