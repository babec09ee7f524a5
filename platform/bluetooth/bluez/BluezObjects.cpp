/*
 * Holds a map from object path to interface to properties and answers lookups from it without
 * asking the daemon. A full listing replaces the whole map or one subtree, while signals merge
 * into or trim single entries. Nothing here locks, so updates and lookups must not run at the same
 * time.
 */
#include "platform/bluetooth/bluez/BluezObjects.h"

namespace platform {

void BluezObjects::reset(BluezObjectMap objects) {
  objects_ = std::move(objects);
}

void BluezObjects::clear() {
  objects_.clear();
}

// An interface named here is replaced whole, so its old properties do not linger; interfaces that
// are not named stay.
void BluezObjects::add(const std::string& path, const BluezInterfaces& interfaces) {
  BluezInterfaces& object = objects_[path];
  for (const auto& [name, properties] : interfaces) {
    object[name] = properties;
  }
}

void BluezObjects::remove(const std::string& path, const std::vector<std::string>& interfaces) {
  auto it = objects_.find(path);
  if (it == objects_.end()) {
    return;
  }
  for (const std::string& name : interfaces) {
    it->second.erase(name);
  }
  if (it->second.empty()) {
    objects_.erase(it);
  }
}

void BluezObjects::replaceBelow(const std::string& path, const BluezObjectMap& objects) {
  // The slash keeps siblings apart: for "/a/dev_1", "/a/dev_1/service0001" is below it, while
  // "/a/dev_12" and "/a/dev_1" itself are not.
  const std::string prefix = path + "/";
  const auto below = [&](const std::string& candidate) { return candidate.starts_with(prefix); };
  // Erasing first drops objects that the fresh reply no longer lists.
  std::erase_if(objects_, [&](const auto& entry) { return below(entry.first); });
  for (const auto& [candidate, interfaces] : objects) {
    if (below(candidate)) {
      objects_[candidate] = interfaces;
    }
  }
}

bool BluezObjects::change(const std::string& path, const std::string& interface,
                          const BluezProperties& changed,
                          const std::vector<std::string>& invalidated) {
  auto object = objects_.find(path);
  if (object == objects_.end()) {
    return false;
  }
  auto properties = object->second.find(interface);
  if (properties == object->second.end()) {
    return false;
  }
  for (const auto& [key, value] : changed) {
    properties->second[key] = value;
  }
  // Runs after the new values are stored, so a key in both lists ends up absent.
  for (const std::string& key : invalidated) {
    properties->second.erase(key);
  }
  return true;
}

// The pointer leads into objects_ and dangles once that object or interface is erased or the map
// is reset.
const BluezProperties* BluezObjects::find(const std::string& path,
                                          const std::string& interface) const {
  auto object = objects_.find(path);
  if (object == objects_.end()) {
    return nullptr;
  }
  auto properties = object->second.find(interface);
  return properties == object->second.end() ? nullptr : &properties->second;
}

std::vector<std::string> BluezObjects::withInterface(const std::string& interface,
                                                     const std::string& key,
                                                     const std::string& parent) const {
  std::vector<std::string> paths;
  for (const auto& [path, interfaces] : objects_) {
    auto properties = interfaces.find(interface);
    if (properties == interfaces.end()) {
      continue;
    }
    // An object without the property gives nullopt, which differs from any parent, so it is
    // skipped.
    if (!key.empty() && get<std::string>(&properties->second, key) != parent) {
      continue;
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace platform
