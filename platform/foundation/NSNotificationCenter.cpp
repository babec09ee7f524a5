#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>

namespace platform {

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter center;
  return center;
}

void NSNotificationCenter::addObserver(const void* observer, std::string name, Block block) {
  registrations_.push_back(
      std::make_shared<Registration>(Registration{observer, std::move(name), std::move(block)}));
}

void NSNotificationCenter::removeObserver(const void* observer) {
  std::erase_if(registrations_, [observer](const std::shared_ptr<Registration>& r) {
    if (r->observer != observer)
      return false;
    r->removed = true;
    return true;
  });
}

void NSNotificationCenter::postNotificationName(const std::string& name, const void* object) {
  // A block may add or remove observers: the post reaches the registrations made before it
  // that are still in place.
  const auto snapshot = registrations_;
  const NSNotification notification{name, object};
  for (const auto& registration : snapshot) {
    if (!registration->removed && registration->name == name)
      registration->block(notification);
  }
}

}  // namespace platform
