/*
 * Keeps a backend's clients and their scans through weak pointers, so being registered or scanning
 * doesn't keep a client alive. Methods that hand clients out lock those pointers first and skip
 * the ones that have expired. Scans are keyed by the client's address, so each client has at most
 * one, and starting another overwrites its filter.
 */
#include "platform/bluetooth/CBBackendClients.h"

#include <algorithm>
#include <utility>

namespace platform {

void CBBackendClients::add(const ClientPtr& client) {
  clients_.push_back(client);
}

void CBBackendClients::remove(const CBBackendClient& client) {
  // Entries whose client has already gone are swept out in the same pass.
  std::erase_if(clients_, [&](const auto& weak) {
    const auto c = weak.lock();
    return !c || c.get() == &client;
  });
  scans_.erase(&client);
}

std::vector<CBBackendClients::ClientPtr> CBBackendClients::live() const {
  std::vector<ClientPtr> result;
  for (const auto& weak : clients_) {
    if (auto client = weak.lock()) {
      result.push_back(std::move(client));
    }
  }
  return result;
}

void CBBackendClients::postState(RunLoop& loop, CBManagerState state) const {
  for (const auto& client : live()) {
    postState(loop, client, state);
  }
}

void CBBackendClients::postState(RunLoop& loop, const ClientPtr& client, CBManagerState state) {
  // The task holds a weak pointer and its own copy of the state, so a client destroyed before the
  // loop runs it is skipped.
  loop.post([weak = std::weak_ptr(client), state] {
    if (auto c = weak.lock()) {
      c->backendDidUpdateState(state);
    }
  });
}

void CBBackendClients::startScan(const ClientPtr& client, ServiceFilter services) {
  scans_[client.get()] = Scan{client, std::move(services)};
}

void CBBackendClients::stopScan(const CBBackendClient& client) {
  scans_.erase(&client);
}

bool CBBackendClients::isScanning(const CBBackendClient& client) const {
  return scans_.count(&client) != 0;
}

std::vector<CBBackendClients::ServiceFilter> CBBackendClients::filters() const {
  std::vector<ServiceFilter> result;
  for (const auto& [owner, scan] : scans_) {
    result.push_back(scan.services);
  }
  return result;
}

std::vector<CBBackendClients::ClientPtr> CBBackendClients::endScans() {
  std::vector<ClientPtr> ended;
  // The map is emptied before the loop, which walks the old contents.
  for (const auto& [owner, scan] : std::exchange(scans_, {})) {
    if (auto client = scan.client.lock()) {
      ended.push_back(std::move(client));
    }
  }
  return ended;
}

std::vector<CBBackendClients::ClientPtr> CBBackendClients::scannersOf(
    const std::vector<CBUUID>& advertised) const {
  std::vector<ClientPtr> reached;
  for (const auto& [owner, scan] : scans_) {
    // One shared identifier is enough: filter {A, B} passes for advertised {B, C}. A filter that
    // is present but empty matches nothing.
    const bool passes =
        !scan.services || std::ranges::any_of(*scan.services, [&](const CBUUID& uuid) {
          return std::ranges::find(advertised, uuid) != advertised.end();
        });
    if (auto client = scan.client.lock(); passes && client) {
      reached.push_back(std::move(client));
    }
  }
  return reached;
}

}  // namespace platform
