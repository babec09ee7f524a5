#include "platform/bluetooth/CBService.h"

namespace platform {

CBService::CBService(CBUUID uuid, std::uint16_t handle, std::weak_ptr<CBPeripheral> peripheral)
    : uuid_(uuid), handle_(handle), peripheral_(std::move(peripheral)) {}

std::string CBService::description() const {
  return "<CBService: UUID = " + uuid_.UUIDString() +
         ", characteristics = " + std::to_string(characteristics_.size()) + ">";
}

}  // namespace platform
