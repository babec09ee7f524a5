#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Export.h"

namespace platform {

struct PLATFORM_FOUNDATION_EXPORT NSNotification {
  std::string name;
  const void* object = nullptr;
};

// Delivers named notifications to the blocks registered for them, synchronously and in order
// of registration. Observers are identified by address. Main thread only.
class PLATFORM_FOUNDATION_EXPORT NSNotificationCenter {
 public:
  using Block = std::function<void(const NSNotification& notification)>;

  static NSNotificationCenter& defaultCenter();

  void addObserver(const void* observer, std::string name, Block block);
  // Removes every registration of `observer`.
  void removeObserver(const void* observer);
  void postNotificationName(const std::string& name, const void* object = nullptr);

 private:
  struct Registration {
    const void* observer;
    std::string name;
    Block block;
    bool removed = false;
  };

  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace platform
