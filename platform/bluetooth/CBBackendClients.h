#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// The clients of a backend and their scans, kept alike by every backend: who hears a state
// change, who scans for which services, and which scanners an advertisement reaches. Not
// locked: a backend called from several threads holds its own lock around it.
class PLATFORM_BLUETOOTH_EXPORT CBBackendClients {
 public:
  using ClientPtr = std::shared_ptr<CBBackendClient>;
  // Services none: every advertiser.
  using ServiceFilter = std::optional<std::vector<CBUUID>>;

  void add(const ClientPtr& client);
  // Forgets the client and its scan.
  void remove(const CBBackendClient& client);
  // The clients still there.
  std::vector<ClientPtr> live() const;
  // Tells every client, later on `loop`, that the state is now `state`.
  void postState(RunLoop& loop, CBManagerState state) const;
  // Tells one client the same.
  static void postState(RunLoop& loop, const ClientPtr& client, CBManagerState state);

  // A scan of the client, replacing one it had.
  void startScan(const ClientPtr& client, ServiceFilter services);
  void stopScan(const CBBackendClient& client);
  bool isScanning(const CBBackendClient& client) const;
  bool anyScan() const { return !scans_.empty(); }
  // The filters of every scan.
  std::vector<ServiceFilter> filters() const;
  // Ends every scan; returns the clients that were scanning and are still there.
  std::vector<ClientPtr> endScans();
  // The scanning clients an advertiser of `advertised` services reaches.
  std::vector<ClientPtr> scannersOf(const std::vector<CBUUID>& advertised) const;

 private:
  struct Scan {
    std::weak_ptr<CBBackendClient> client;
    ServiceFilter services;
  };

  std::vector<std::weak_ptr<CBBackendClient>> clients_;
  std::map<const CBBackendClient*, Scan> scans_;
};

}  // namespace platform
