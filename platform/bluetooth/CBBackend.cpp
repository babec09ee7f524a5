#include "platform/bluetooth/CBBackend.h"

#include <mutex>

namespace platform {

namespace {

struct DefaultBackend {
  std::mutex mutex;
  std::shared_ptr<CBBackend> backend;
};

DefaultBackend& defaultSlot() {
  // Made first so that it outlives the slot: a backend in it may refer to the loop.
  RunLoop::main();
  static DefaultBackend slot;
  return slot;
}

}  // namespace

std::shared_ptr<CBBackend> defaultBackend() {
  auto& slot = defaultSlot();
  std::lock_guard lock(slot.mutex);
  return slot.backend;
}

void setDefaultBackend(std::shared_ptr<CBBackend> backend) {
  auto& slot = defaultSlot();
  std::lock_guard lock(slot.mutex);
  slot.backend = std::move(backend);
}

}  // namespace platform
