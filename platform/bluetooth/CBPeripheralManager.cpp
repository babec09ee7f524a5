/*
 * Keeps a copy of the adapter state and tells the delegate of each report from the backend.
 */
#include "platform/bluetooth/CBPeripheralManager.h"

#include <stdexcept>

namespace platform {

// The backend holds this object, not the manager. After detach() a late report finds no owner and
// is dropped, so it cannot reach a destroyed manager.
class CBPeripheralManager::Client final : public CBBackendClient {
 public:
  explicit Client(CBPeripheralManager* owner) : owner_(owner) {}
  void detach() { owner_ = nullptr; }

  void backendDidUpdateState(CBManagerState state) override {
    if (!owner_)
      return;
    // Stored first, so that a delegate reading manager.state() sees the new value.
    owner_->state_ = state;
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->peripheralManagerDidUpdateState(*owner_);
    }
  }

 private:
  CBPeripheralManager* owner_;
};

CBPeripheralManager::CBPeripheralManager(std::weak_ptr<CBPeripheralManagerDelegate> delegate,
                                         std::shared_ptr<CBBackend> backend)
    : delegate_(std::move(delegate)),
      backend_(std::move(backend)),
      client_(std::make_shared<Client>(this)) {
  if (!backend_) {
    throw std::invalid_argument("CBPeripheralManager needs a Bluetooth backend");
  }
  backend_->addClient(client_);
}

CBPeripheralManager::~CBPeripheralManager() {
  backend_->removeClient(*client_);
  client_->detach();
}

}  // namespace platform
