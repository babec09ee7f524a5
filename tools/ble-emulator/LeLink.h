#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "tools/ble-emulator/AttServer.h"
#include "tools/ble-emulator/DeviceAddress.h"
#include "tools/ble-emulator/EmulatorWire.h"
#include "tools/ble-emulator/PacketSocket.h"

namespace bleemu {

// The GATT tables learnt from the simulated peripherals, by identifier: a peripheral's table
// never changes, so later links start at once, as a controller knows nothing of GATT anyway.
using GattTables = std::map<std::string, std::vector<SimServiceTable>>;

// One LE link of the emulated controller, from the central's connection request on the ATT
// channel to the end of the link: the simulated radio's connection to the peripheral, then the
// GATT server in front of it. The central's socket stays "connecting" until the link is up.
class LeLink final : private AttServer::Peripheral {
 public:
  enum class State { requested, connecting, up, ended };

  // How a link ended: a request that never reached the air, an attempt that failed (a
  // management status) or a link that went down (a management disconnect reason). When the
  // radio still owes the report of a connection given up, it is to be swallowed.
  struct End {
    enum class Kind { silent, failed, down };
    Kind kind = Kind::silent;
    std::uint8_t code = 0;
    bool radioOwed = false;
  };

  class Events {
   public:
    virtual ~Events() = default;
    // The central asked for this link; connect() or refuse() it.
    virtual void linkRequested(LeLink& link) = 0;
    // The link is up; the central's socket turns connected right after.
    virtual void linkUp(LeLink& link) = 0;
    // The link ended (once). `link` is destroyed no sooner than the next loop turn.
    virtual void linkEnded(LeLink& link, End end) = 0;
  };

  LeLink(platform::RunLoop& loop, platform::CBBackend& radio,
         std::shared_ptr<platform::CBBackendClient> client, GattTables& tables, Events& events,
         platform::FileDescriptor socket, std::uint16_t handle);
  ~LeLink() override;
  LeLink(const LeLink&) = delete;
  LeLink& operator=(const LeLink&) = delete;

  State state() const { return state_; }
  DeviceAddress address() const;
  std::uint8_t addressType() const { return request_.destinationType; }
  const std::string& identifier() const { return identifier_; }

  // Asks the radio for the link to the peripheral of that identifier (empty: none answers).
  void connect(const std::string& identifier, const std::string& name);
  // Fails the request at once with `error` (an errno), without management events.
  void refuse(int error);
  // The host ends the link or the attempt; linkEnded follows with `reason` (or, for an
  // attempt, the Connect Failed `status`).
  void disconnect(std::uint8_t reason, std::uint8_t status);
  // Ends it now, as a controller switching off does; the radio's late report is swallowed.
  void abandon(std::uint8_t reason);

  // Reports of the simulated radio for this link.
  void radioConnected();
  void radioFailed();
  void radioDisconnected();
  void servicesFound(const std::vector<platform::CBBackendService>& services);
  void characteristicsFound(std::uint16_t serviceHandle,
                            const std::vector<platform::CBBackendCharacteristic>& found);
  void valueReported(std::uint16_t handle, const platform::ByteData& value,
                     const std::optional<platform::NSError>& error);
  void writeAnswered(std::uint16_t handle, const std::optional<platform::NSError>& error);
  void subscriptionAnswered(std::uint16_t handle, const std::optional<platform::NSError>& error);

 private:
  void received(const platform::ByteData& packet, platform::FileDescriptor passed);
  void centralClosed();
  void learnt();
  void answer(int error);
  // Ends the link once: the controller hears of it, then the central's socket fails with
  // `answerError` (an attempt) or hangs up (a link).
  void end(End how, std::optional<int> answerError);

  // AttServer::Peripheral
  void read(std::uint16_t simHandle) override;
  void write(std::uint16_t simHandle, const platform::ByteData& value,
             platform::CBCharacteristicWriteType type) override;
  void subscribe(std::uint16_t simHandle, bool enabled) override;
  std::uint16_t mtu() const override;

  platform::RunLoop& loop_;
  platform::CBBackend& radio_;
  const std::shared_ptr<platform::CBBackendClient> client_;
  GattTables& tables_;
  Events& events_;
  PacketSocket socket_;
  const std::uint16_t handle_;
  State state_ = State::requested;
  wire::ConnectRequest request_{};
  platform::FileDescriptor connecting_;  // the pipe the central's socket waits on
  std::string identifier_;
  std::string name_;
  bool radioAsked_ = false;  // the radio holds a connection or an attempt for us
  std::optional<End> endAsked_;
  std::vector<SimServiceTable> learning_;
  std::size_t servicesLeft_ = 0;
  std::unique_ptr<AttServer> server_;
  const char timers_ = 0;  // target of this link's timers
};

}  // namespace bleemu
