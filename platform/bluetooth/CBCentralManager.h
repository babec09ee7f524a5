#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/CBCentralManagerDelegate.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBOptions.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"

namespace platform {

class CBPeripheral;

// The central role: adapter state, scanning and connections. Every report reaches the delegate
// on the backend's run loop (RunLoop::main() for the default backend), never from inside a call.
// Use and destroy it on that loop's thread.
class PLATFORM_BLUETOOTH_EXPORT CBCentralManager {
 public:
  // The adapter state is reported soon after. Options are kept; the power alert key is
  // accepted and has nothing to show here.
  CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate,
                   std::optional<CBOptions> options = std::nullopt,
                   std::shared_ptr<CBBackend> backend = defaultBackend());
  ~CBCentralManager();
  CBCentralManager(const CBCentralManager&) = delete;
  CBCentralManager& operator=(const CBCentralManager&) = delete;

  // The state last reported; unknown before the first report.
  CBManagerState state() const { return state_; }
  bool isScanning() const;
  // Why the stack ended the last scan by itself (it could not discover), once it has said so;
  // none before that, and again once a new scan is asked for.
  const std::optional<NSError>& scanError() const { return scanError_; }
  const std::optional<CBOptions>& options() const { return options_; }

  // Services none: every advertiser. Does nothing while the adapter is not powered on.
  void scanForPeripheralsWithServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs,
                                      const std::optional<CBOptions>& options = std::nullopt);
  void stopScan();
  // The peripherals the stack knows among those identifiers, in the order asked. Identifiers
  // are compared as UUID values, whatever the case or form of their text; a text that is no
  // UUID finds nothing.
  std::vector<std::shared_ptr<CBPeripheral>> retrievePeripheralsWithIdentifiers(
      const std::vector<std::string>& identifiers);
  // Ignored for a peripheral of another manager, or while the adapter is not powered on.
  void connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral,
                         const std::optional<CBOptions>& options = std::nullopt);
  // Ends the link or the pending attempt; a disconnect report follows.
  void cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral);

 private:
  class Client;

  std::shared_ptr<CBPeripheral> peripheralFor(const std::string& identifier,
                                              const std::optional<std::string>& name);
  bool owns(const std::shared_ptr<CBPeripheral>& peripheral) const;

  std::weak_ptr<CBCentralManagerDelegate> delegate_;
  std::optional<CBOptions> options_;
  std::shared_ptr<CBBackend> backend_;
  std::shared_ptr<Client> client_;
  CBManagerState state_ = CBManagerState::unknown;
  std::optional<NSError> scanError_;
  std::map<std::string, std::shared_ptr<CBPeripheral>> peripherals_;
};

}  // namespace platform
