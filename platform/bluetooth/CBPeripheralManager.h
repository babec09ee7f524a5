#pragma once

#include <memory>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBPeripheralManagerDelegate.h"
#include "platform/bluetooth/Export.h"

namespace platform {

// The peripheral role, reduced to what is needed here: it follows the adapter state and
// reports it like the central does. It advertises nothing. Use and destroy it on the backend's
// loop thread.
class PLATFORM_BLUETOOTH_EXPORT CBPeripheralManager {
 public:
  explicit CBPeripheralManager(std::weak_ptr<CBPeripheralManagerDelegate> delegate,
                               std::shared_ptr<CBBackend> backend = defaultBackend());
  ~CBPeripheralManager();
  CBPeripheralManager(const CBPeripheralManager&) = delete;
  CBPeripheralManager& operator=(const CBPeripheralManager&) = delete;

  // The state last reported; unknown before the first report.
  CBManagerState state() const { return state_; }

 private:
  class Client;

  std::weak_ptr<CBPeripheralManagerDelegate> delegate_;
  std::shared_ptr<CBBackend> backend_;
  std::shared_ptr<Client> client_;
  CBManagerState state_ = CBManagerState::unknown;
};

}  // namespace platform
