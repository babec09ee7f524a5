#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/bluetooth/sim/SimRadio.h"
#include "tools/ble-emulator/DeviceAddress.h"
#include "tools/ble-emulator/LeLink.h"
#include "tools/ble-emulator/PacketSocket.h"

namespace bleemu {

// One single-mode LE controller, index 0, as the kernel's management interface shows it to
// bluetoothd: settings, power, discovery with Device Found events, and the LE links of the ATT
// channel. What it sees and reaches is a simulated radio: its advertisers are the devices
// found, its peripherals the ones a link goes to.
class Controller final : private LeLink::Events {
 public:
  Controller(platform::RunLoop& loop, std::shared_ptr<platform::SimRadio> radio,
             DeviceAddress address);
  ~Controller() override;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // A management socket (HCI_CHANNEL_CONTROL) was opened.
  void managementOpened(platform::FileDescriptor socket);
  // An L2CAP socket asks for an LE link; its first message says where to.
  void linkOpened(platform::FileDescriptor socket);
  // The controller will not start discovering: Start (Service) Discovery fails.
  void setRefusesDiscovery(bool refuses) { refusesDiscovery_ = refuses; }

 private:
  class RadioClient;
  struct Known {
    std::string identifier;
    std::string name;
    int rssi = 0;
  };
  struct Discovery {
    bool active = false;
    std::uint8_t type = 0;
    std::optional<int> rssiThreshold;
    std::vector<platform::CBUUID> uuids;
    // The controller filters duplicates: each advertiser's data is reported once per session.
    std::set<std::pair<DeviceAddress, platform::ByteData>> reported;
  };
  struct PendingDisconnect {
    PacketSocket* channel = nullptr;
    DeviceAddress address;
    std::uint8_t type = 0;
  };

  // Management packets.
  void command(PacketSocket& channel, const platform::ByteData& packet);
  void controllerCommand(PacketSocket& channel, std::uint16_t opcode,
                         const platform::ByteData& params);
  void complete(PacketSocket& to, std::uint16_t opcode, std::uint16_t index, std::uint8_t status,
                const platform::ByteData& params = {});
  void statusOnly(PacketSocket& to, std::uint16_t opcode, std::uint16_t index, std::uint8_t status);
  // An event to every management socket but `skip`.
  void event(std::uint16_t code, const platform::ByteData& params,
             const PacketSocket* skip = nullptr);
  platform::ByteData info() const;
  platform::ByteData settings() const;
  // Answers with the current settings and tells the other sockets when they changed.
  void settingsChanged(PacketSocket& channel, std::uint16_t opcode, std::uint32_t before);
  void setDiscoverable(PacketSocket& channel, const platform::ByteData& params);
  void powerOff();
  void startDiscovery(PacketSocket& channel, std::uint16_t opcode,
                      const platform::ByteData& params);
  void stopDiscovery(PacketSocket& channel, const platform::ByteData& params);
  void disconnect(PacketSocket& channel, const platform::ByteData& params);
  void connectionInfo(PacketSocket& channel, const platform::ByteData& params);
  void channelClosed(PacketSocket& channel);

  // Radio reports.
  void discovered(const std::string& identifier, const std::optional<std::string>& name,
                  const platform::AdvertisementData& advertisement, int rssi);
  LeLink* linkOf(const std::string& identifier);
  LeLink* linkTo(const DeviceAddress& address);
  bool swallowOwedReport(const std::string& identifier);

  // LeLink::Events
  void linkRequested(LeLink& link) override;
  void linkUp(LeLink& link) override;
  void linkEnded(LeLink& link, LeLink::End end) override;

  platform::RunLoop& loop_;
  std::shared_ptr<platform::SimRadio> radio_;
  std::shared_ptr<RadioClient> client_;
  const DeviceAddress address_;
  std::uint32_t current_;
  std::string name_;
  std::string shortName_;
  Discovery discovery_;
  bool refusesDiscovery_ = false;
  std::map<DeviceAddress, Known> known_;
  GattTables tables_;
  std::vector<std::unique_ptr<PacketSocket>> channels_;
  std::vector<std::unique_ptr<LeLink>> links_;
  std::vector<PendingDisconnect> disconnecting_;
  std::map<std::string, int> owedReports_;
  std::uint16_t nextHandle_ = 0x0040;
  const char discoverableTimer_ = 0;
};

}  // namespace bleemu
