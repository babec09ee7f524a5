#include "platform/bluetooth/CBBackendRegistry.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

struct Entry {
  CBRegisteredBackend backend;
  CBBackendMaker make;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;  // by name
};

// Filled while the program's statics are made, so it is made on first use.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

CBBackendRegistration::CBBackendRegistration(std::string name, std::string summary,
                                             CBBackendMaker make) {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto at =
      std::ranges::lower_bound(r.entries, name, {}, [](const Entry& e) { return e.backend.name; });
  if (at != r.entries.end() && at->backend.name == name) {
    // One name, one stack: a second registration would make the choice depend on link order.
    throw std::logic_error("two Bluetooth backends named " + name);
  }
  r.entries.insert(at, Entry{{std::move(name), std::move(summary)}, std::move(make)});
}

std::vector<CBRegisteredBackend> registeredBackends() {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  std::vector<CBRegisteredBackend> result;
  for (const auto& entry : r.entries) {
    result.push_back(entry.backend);
  }
  return result;
}

std::shared_ptr<CBBackend> makeBackend(const std::string& name, const CBBackendSettings& settings) {
  CBBackendMaker make;
  {
    auto& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto at =
        std::ranges::find(r.entries, name, [](const Entry& e) { return e.backend.name; });
    if (at == r.entries.end()) {
      return nullptr;
    }
    make = at->make;
  }
  return make(settings);
}

}  // namespace platform
