/*
 * Keeps what discovery found for one service and gives its text form, with the number of
 * characteristics known so far.
 */
#include "platform/bluetooth/CBService.h"

namespace platform {

CBService::CBService(CBUUID uuid, std::uint16_t handle, std::weak_ptr<CBPeripheral> peripheral)
    : uuid_(uuid), handle_(handle), peripheral_(std::move(peripheral)) {}

std::string describe(const CBService& service) {
  return "<CBService: UUID = " + service.UUID().UUIDString() +
         ", characteristics = " + std::to_string(service.characteristics().size()) + ">";
}

}  // namespace platform
