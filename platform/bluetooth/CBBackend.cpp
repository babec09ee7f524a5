#include "platform/bluetooth/CBBackend.h"

#include <mutex>

#include "platform/bluetooth/sim/SimRadio.h"

namespace platform {

namespace {

struct DefaultBackend {
  std::mutex mutex;
  std::shared_ptr<CBBackend> backend;
};

DefaultBackend& defaultSlot() {
  // Made first so that it outlives the slot: the radio in it refers to the loop.
  RunLoop::main();
  static DefaultBackend slot;
  return slot;
}

}  // namespace

std::shared_ptr<CBBackend> defaultBackend() {
  auto& slot = defaultSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.backend) {
    slot.backend = std::make_shared<SimRadio>();
  }
  return slot.backend;
}

void setDefaultBackend(std::shared_ptr<CBBackend> backend) {
  auto& slot = defaultSlot();
  std::lock_guard lock(slot.mutex);
  slot.backend = std::move(backend);
}

}  // namespace platform
