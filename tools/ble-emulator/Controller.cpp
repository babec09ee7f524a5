/*
 * Plays a single Bluetooth LE controller for programs that speak the Linux management protocol, on
 * top of a simulated radio. A packet from a management channel is parsed in command(), carried out
 * in controllerCommand() and answered on the same channel, while changes that concern the other
 * channels go out through event(). Radio reports come in through RadioClient, which hands them to
 * the link they belong to or, for advertisements, to discovered(). Links ask the controller for
 * permission to connect and tell it when they come up or end. The settings bits in current_, the
 * advertisers in known_ and the queue of unanswered disconnects tie these paths together. Channels
 * and links are destroyed on a later turn of the run loop, because they may be in the middle of
 * the call that ends them.
 */
#include "tools/ble-emulator/Controller.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "tools/ble-emulator/AdvertisingData.h"
#include "tools/ble-emulator/AirUuid.h"
#include "tools/ble-emulator/LittleEndian.h"
#include "tools/ble-emulator/Management.h"
#include "tools/ble-emulator/Trace.h"

namespace bleemu {

namespace {

using platform::ByteData;

constexpr std::uint8_t kVersion = 1;
constexpr std::uint16_t kRevision = 22;          // the management interface of Linux 6.1
constexpr std::uint8_t kCoreVersion = 0x0B;      // Bluetooth 5.2
constexpr std::uint16_t kManufacturer = 0x05F1;  // The Linux Foundation
// The only controller there is: the index list names it alone, and command() turns away controller
// commands for another index.
constexpr std::uint16_t kIndex = 0;
// Field widths on the wire, terminating zero included, so a name has at most 248 characters and a
// short name at most 10.
constexpr std::size_t kNameLength = 249;
constexpr std::size_t kShortNameLength = 11;
constexpr std::size_t kAddressInfo = 7;  // address and address type
// "RSSI_Threshold ... 127 means no threshold" (Start Service Discovery).
constexpr std::int8_t kNoRssiThreshold = 127;
// Sent for both transmit power fields of the connection information, which the simulation has no
// figures for.
constexpr std::int8_t kUnknownPower = 127;
// Device Connected flags: the connection was made in the central role.
constexpr std::uint32_t kInitiatedConnection = 1u << 3;

// Only reported to clients by info(); the commands do not check against it, so a setting added
// here also needs its command handled in controllerCommand().
constexpr std::uint32_t kSupported = mgmt::setting::powered | mgmt::setting::connectable |
                                     mgmt::setting::discoverable | mgmt::setting::bondable |
                                     mgmt::setting::le | mgmt::setting::advertising |
                                     mgmt::setting::secureConnections | mgmt::setting::privacy;

// The commands answered below, as Read Management Supported Commands lists them.
constexpr std::array kCommands = {
    mgmt::op::readIndexList,
    mgmt::op::readInfo,
    mgmt::op::setPowered,
    mgmt::op::setDiscoverable,
    mgmt::op::setConnectable,
    mgmt::op::setBondable,
    mgmt::op::setLe,
    mgmt::op::setLocalName,
    mgmt::op::addUuid,
    mgmt::op::removeUuid,
    mgmt::op::loadLinkKeys,
    mgmt::op::loadLongTermKeys,
    mgmt::op::disconnect,
    mgmt::op::getConnections,
    mgmt::op::setIoCapability,
    mgmt::op::pairDevice,
    mgmt::op::cancelPairDevice,
    mgmt::op::unpairDevice,
    mgmt::op::startDiscovery,
    mgmt::op::stopDiscovery,
    mgmt::op::confirmName,
    mgmt::op::blockDevice,
    mgmt::op::unblockDevice,
    mgmt::op::setDeviceId,
    mgmt::op::setAdvertising,
    mgmt::op::setScanParameters,
    mgmt::op::setSecureConnections,
    mgmt::op::setPrivacy,
    mgmt::op::loadIrks,
    mgmt::op::getConnectionInfo,
    mgmt::op::addDevice,
    mgmt::op::removeDevice,
    mgmt::op::loadConnectionParameters,
    mgmt::op::startServiceDiscovery,
    mgmt::op::setAppearance,
    mgmt::op::loadBlockedKeys,
};
// The events a client is told to expect. Command Complete and Command Status are left out, since
// they answer commands; a new code passed to event() belongs in this list.
constexpr std::array kEvents = {
    mgmt::ev::indexAdded,       mgmt::ev::indexRemoved,    mgmt::ev::newSettings,
    mgmt::ev::localNameChanged, mgmt::ev::deviceConnected, mgmt::ev::deviceDisconnected,
    mgmt::ev::connectFailed,    mgmt::ev::deviceFound,     mgmt::ev::discovering,
    mgmt::ev::deviceAdded,      mgmt::ev::deviceRemoved,
};

// Puts the six-byte header, code, index and parameter length, before the parameters: a settings
// event with its 4 bytes of parameters becomes a packet of 10. The length field has 16 bits, so
// params must stay under 65536 bytes.
ByteData packet(std::uint16_t code, std::uint16_t index, const ByteData& params) {
  return PacketWriter()
      .u16(code)
      .u16(index)
      .u16(static_cast<std::uint16_t>(params.size()))
      .bytes(params)
      .data();
}

ByteData addressInfo(const DeviceAddress& address, std::uint8_t type) {
  PacketWriter out;
  for (std::uint8_t b : address.bytes) {
    out.u8(b);
  }
  return out.u8(type).data();
}

// Reads the address and type that open the parameters of many commands. Longer input is accepted
// and the rest ignored, so a command that takes nothing else has to check the size itself, as
// disconnect() and connectionInfo() do.
std::optional<std::pair<DeviceAddress, std::uint8_t>> readAddressInfo(const ByteData& params) {
  if (params.size() < kAddressInfo) {
    return std::nullopt;
  }
  DeviceAddress address;
  std::copy(params.begin(), params.begin() + 6, address.bytes.begin());
  return std::make_pair(address, params[6]);
}

// Cuts the value to length - 1 bytes so that the field keeps room for its terminating zero: of a
// 300-character name, the 249-byte field takes 248.
ByteData text(const std::string& value, std::size_t length) {
  const ByteData bytes(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(value.size(), length - 1)));
  return PacketWriter().padded(bytes, length).data();
}

// Stops at the first zero, at the end of the field or at the end of the packet, whichever comes
// first, so the field need not be terminated.
std::string textOf(const ByteData& params, std::size_t from, std::size_t length) {
  std::string value;
  for (std::size_t i = from; i < from + length && i < params.size() && params[i] != 0; ++i) {
    value.push_back(static_cast<char>(params[i]));
  }
  return value;
}

// The setting a mode command switches, for the commands that only switch one.
std::optional<std::uint32_t> settingOf(std::uint16_t opcode) {
  switch (opcode) {
    case mgmt::op::setConnectable:
      return mgmt::setting::connectable;
    case mgmt::op::setBondable:
      return mgmt::setting::bondable;
    case mgmt::op::setLe:
      return mgmt::setting::le;
    case mgmt::op::setAdvertising:
      return mgmt::setting::advertising;
    case mgmt::op::setSecureConnections:
      return mgmt::setting::secureConnections;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The controller as the radio's client: every report goes to the piece it concerns.
class Controller::RadioClient final : public platform::CBBackendClient {
 public:
  // Holds a plain reference, which is why the controller's destructor takes this client off the
  // radio.
  explicit RadioClient(Controller& controller) : controller_(controller) {}

  void backendDidDiscover(const std::string& identifier, const std::optional<std::string>& name,
                          const platform::AdvertisementData& advertisement, int rssi) override {
    controller_.discovered(identifier, name, advertisement, rssi);
  }
  // A report for which linkOf() finds no link is dropped, here and in the reports below: the link
  // may have ended while the report was under way.
  void backendDidConnect(const std::string& identifier) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->radioConnected();
    }
  }
  void backendDidFailToConnect(const std::string& identifier,
                               const std::optional<platform::NSError>&) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->radioFailed();
    }
  }
  void backendDidDisconnect(const std::string& identifier,
                            const std::optional<platform::NSError>&) override {
    // This has to come before the link lookup. A link that ended ahead of the radio leaves one
    // disconnect report outstanding, and that report would otherwise bring down a newer link to
    // the same peripheral.
    if (controller_.swallowOwedReport(identifier)) {
      return;
    }
    if (auto* link = controller_.linkOf(identifier)) {
      link->radioDisconnected();
    }
  }
  void backendDidDiscoverServices(const std::string& identifier,
                                  const std::vector<platform::CBBackendService>& services,
                                  const std::optional<platform::NSError>& error) override {
    if (auto* link = controller_.linkOf(identifier)) {
      // An error is passed on as an empty list, so to the link a failed discovery looks like a
      // peripheral without services. Characteristics are treated the same way.
      link->servicesFound(error ? std::vector<platform::CBBackendService>{} : services);
    }
  }
  void backendDidDiscoverCharacteristics(
      const std::string& identifier, std::uint16_t serviceHandle,
      const std::vector<platform::CBBackendCharacteristic>& found,
      const std::optional<platform::NSError>& error) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->characteristicsFound(serviceHandle,
                                 error ? std::vector<platform::CBBackendCharacteristic>{} : found);
    }
  }
  // The new notification state is ignored; the link gets the handle and the error and has to know
  // itself what it asked for.
  void backendDidUpdateNotificationState(const std::string& identifier, std::uint16_t handle, bool,
                                         const std::optional<platform::NSError>& error) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->subscriptionAnswered(handle, error);
    }
  }
  void backendDidUpdateValue(const std::string& identifier, std::uint16_t handle,
                             const platform::ByteData& value,
                             const std::optional<platform::NSError>& error) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->valueReported(handle, value, error);
    }
  }
  void backendDidWriteValue(const std::string& identifier, std::uint16_t handle,
                            const std::optional<platform::NSError>& error) override {
    if (auto* link = controller_.linkOf(identifier)) {
      link->writeAnswered(handle, error);
    }
  }

 private:
  Controller& controller_;
};

// Starts unpowered with LE as the only setting, which setLe cannot switch off later. The client is
// registered in the body, once the members are initialised, because radio reports use them.
Controller::Controller(platform::RunLoop& loop, std::shared_ptr<platform::SimRadio> radio,
                       DeviceAddress address)
    : loop_(loop),
      radio_(std::move(radio)),
      client_(std::make_shared<RadioClient>(*this)),
      address_(address),
      current_(mgmt::setting::le) {
  radio_->addClient(client_);
}

// The timer goes first because its callback uses this object. The links were given the radio and
// the client, so they are destroyed while the client is still registered.
Controller::~Controller() {
  loop_.cancelAll(&discoverableTimer_);
  links_.clear();
  radio_->removeClient(*client_);
}

// The handlers keep a raw pointer to their own socket. It stays valid when the unique_ptr moves
// into channels_, since the socket object itself does not move.
void Controller::managementOpened(platform::FileDescriptor socket) {
  auto channel = std::make_unique<PacketSocket>(loop_, std::move(socket));
  PacketSocket* raw = channel.get();
  raw->setHandlers(
      {[this, raw](const ByteData& packet, platform::FileDescriptor) { command(*raw, packet); },
       [this, raw] { channelClosed(*raw); },
       {}});
  channels_.push_back(std::move(channel));
}

// Each link gets its own connection handle, while the attribute tables, the radio and the radio
// client are shared between links. The controller passes itself as the receiver of the link's
// events, which arrive in linkRequested(), linkUp() and linkEnded().
void Controller::linkOpened(platform::FileDescriptor socket) {
  links_.push_back(std::make_unique<LeLink>(loop_, *radio_, client_, tables_,
                                            static_cast<LeLink::Events&>(*this), std::move(socket),
                                            nextHandle_++));
}

void Controller::channelClosed(PacketSocket& channel) {
  // Disconnects this channel still waits for are forgotten; otherwise linkEnded() would later send
  // the answer through a pointer to a destroyed channel.
  std::erase_if(disconnecting_, [&](const auto& d) { return d.channel == &channel; });
  // Destroyed on the next turn: we are inside its dispatch.
  loop_.post([this, gone = &channel] {
    std::erase_if(channels_, [gone](const auto& c) { return c.get() == gone; });
  });
}

// Checks the framing, answers the commands that concern the interface as a whole, and passes the
// rest on once their index is known to be right.
void Controller::command(PacketSocket& channel, const ByteData& packet) {
  PacketReader in(packet);
  const auto opcode = in.u16();
  const auto index = in.u16();
  const auto length = in.u16();
  // The stated length must match what is left exactly: a length of 1 followed by two bytes is
  // dropped without an answer.
  if (!opcode || !index || !length || in.left() != *length) {
    return;  // not a management packet
  }
  const ByteData params = in.rest();
  trace("mgmt <", *opcode, params);
  // These three commands are not about one controller, so they are answered before the index is
  // checked, with the index they came with.
  switch (*opcode) {
    case mgmt::op::readVersion:
      complete(channel, *opcode, *index, mgmt::status::success,
               PacketWriter().u8(kVersion).u16(kRevision).data());
      return;
    // Both counts come first, then the opcodes, then the events; a client needs the counts to tell
    // where one list ends and the other begins.
    case mgmt::op::readCommands: {
      PacketWriter out;
      out.u16(static_cast<std::uint16_t>(kCommands.size()))
          .u16(static_cast<std::uint16_t>(kEvents.size()));
      for (auto c : kCommands) {
        out.u16(c);
      }
      for (auto e : kEvents) {
        out.u16(e);
      }
      complete(channel, *opcode, *index, mgmt::status::success, out.data());
      return;
    }
    case mgmt::op::readIndexList:
      complete(channel, *opcode, *index, mgmt::status::success,
               PacketWriter().u16(1).u16(kIndex).data());
      return;
    default:
      break;
  }
  // From here on the index is known to be kIndex, which is why controllerCommand() does not take
  // it as a parameter.
  if (*index != kIndex) {
    statusOnly(channel, *opcode, *index, mgmt::status::invalidIndex);
    return;
  }
  controllerCommand(channel, *opcode, params);
}

// Carries out one command. Each path answers the channel once; for disconnect that answer may come
// later, from linkEnded().
void Controller::controllerCommand(PacketSocket& channel, std::uint16_t opcode,
                                   const ByteData& params) {
  // Taken before anything changes, so that settingsChanged() can tell whether the other channels
  // have news to hear.
  const std::uint32_t before = current_;
  // Read for every command ahead of the switch. For commands that carry no address the result is
  // meaningless, and their cases do not use it.
  const auto address = readAddressInfo(params);
  const ByteData echo = address ? addressInfo(address->first, address->second) : ByteData{};
  switch (opcode) {
    case mgmt::op::readInfo:
      complete(channel, opcode, kIndex, mgmt::status::success, info());
      return;
    case mgmt::op::setPowered:
      if (params.size() != 1 || params[0] > 1) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
        return;
      }
      // Only a change from on to off has something to shut down. It runs before the answer, and as
      // it also clears discoverable, one New Settings event covers both bits.
      if (params[0] == 0 && (current_ & mgmt::setting::powered) != 0) {
        powerOff();
      }
      current_ =
          params[0] == 1 ? current_ | mgmt::setting::powered : current_ & ~mgmt::setting::powered;
      settingsChanged(channel, opcode, before);
      return;
    case mgmt::op::setDiscoverable:
      setDiscoverable(channel, params);
      return;
    case mgmt::op::setConnectable:
    case mgmt::op::setBondable:
    case mgmt::op::setLe:
    case mgmt::op::setAdvertising:
    case mgmt::op::setSecureConnections: {
      // settingOf() has to know every opcode in the case labels above, because its result is
      // dereferenced unchecked.
      const std::uint32_t bit = *settingOf(opcode);
      // Secure connections has a third mode, 2, for accepting nothing weaker. It sets the same bit
      // as mode 1, so the two look alike in the settings.
      const std::uint8_t most = opcode == mgmt::op::setSecureConnections ? 2 : 1;
      if (params.size() != 1 || params[0] > most) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
        return;
      }
      if (opcode == mgmt::op::setLe && params[0] == 0) {
        statusOnly(channel, opcode, kIndex, mgmt::status::rejected);  // an LE-only controller
        return;
      }
      current_ = params[0] != 0 ? current_ | bit : current_ & ~bit;
      if (opcode == mgmt::op::setConnectable && params[0] == 0) {
        current_ &= ~mgmt::setting::discoverable;  // "will also switch off the discoverable"
      }
      settingsChanged(channel, opcode, before);
      return;
    }
    case mgmt::op::setPrivacy:
      // One mode byte and a 16-byte identity resolving key, which is not kept. Modes 1 and 2 set
      // the same bit, and the mode can change only while the controller is powered off.
      if (params.size() != 17 || params[0] > 2) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
      } else if ((current_ & mgmt::setting::powered) != 0) {
        statusOnly(channel, opcode, kIndex, mgmt::status::rejected);
      } else {
        current_ =
            params[0] != 0 ? current_ | mgmt::setting::privacy : current_ & ~mgmt::setting::privacy;
        settingsChanged(channel, opcode, before);
      }
      return;
    case mgmt::op::setLocalName:
      // Both fields must be there at full width, 249 + 11 = 260 bytes, even when the names are
      // short.
      if (params.size() != kNameLength + kShortNameLength) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
        return;
      }
      name_ = textOf(params, 0, kNameLength);
      shortName_ = textOf(params, kNameLength, kShortNameLength);
      complete(channel, opcode, kIndex, mgmt::status::success, params);
      // The requester is skipped because its answer already carries the same bytes.
      event(mgmt::ev::localNameChanged, params, &channel);
      return;
    case mgmt::op::addUuid:
    case mgmt::op::removeUuid:
      // Kept for BR/EDR's extended inquiry response, which an LE controller does not send.
      complete(channel, opcode, kIndex, mgmt::status::success, {0, 0, 0});
      return;
    case mgmt::op::loadLinkKeys:
      // Link keys are BR/EDR's.
      statusOnly(channel, opcode, kIndex, mgmt::status::notSupported);
      return;
    case mgmt::op::disconnect:
      disconnect(channel, params);
      return;
    case mgmt::op::getConnections: {
      PacketWriter out;
      // The links are gathered first because their number precedes them in the answer. One that is
      // still connecting or has already ended is not counted.
      std::vector<const LeLink*> up;
      for (const auto& link : links_) {
        if (link->state() == LeLink::State::up) {
          up.push_back(link.get());
        }
      }
      out.u16(static_cast<std::uint16_t>(up.size()));
      for (const LeLink* link : up) {
        out.bytes(addressInfo(link->address(), link->addressType()));
      }
      complete(channel, opcode, kIndex, mgmt::status::success, out.data());
      return;
    }
    case mgmt::op::pairDevice:
    case mgmt::op::cancelPairDevice:
    case mgmt::op::unpairDevice:
      // Without a complete address there is nothing to echo, so the refusal is a bare status.
      if (!address) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
        return;
      }
      // Nothing here pairs: no device is ever paired, and pairing fails.
      complete(
          channel, opcode, kIndex,
          opcode == mgmt::op::pairDevice ? mgmt::status::notSupported : mgmt::status::notPaired,
          echo);
      return;
    case mgmt::op::startDiscovery:
    case mgmt::op::startServiceDiscovery:
      startDiscovery(channel, opcode, params);
      return;
    case mgmt::op::stopDiscovery:
      stopDiscovery(channel, params);
      return;
    case mgmt::op::confirmName:
    case mgmt::op::blockDevice:
    case mgmt::op::unblockDevice:
    case mgmt::op::addDevice:
    case mgmt::op::removeDevice:
      // For these five commands the address is checked and echoed, but no state changes: a blocked
      // device, for instance, is still reported and can still be connected to.
      if (!address) {
        statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
        return;
      }
      complete(channel, opcode, kIndex, mgmt::status::success, echo);
      return;
    case mgmt::op::getConnectionInfo:
      connectionInfo(channel, params);
      return;
    case mgmt::op::loadLongTermKeys:
    case mgmt::op::setIoCapability:
    case mgmt::op::setDeviceId:
    case mgmt::op::setScanParameters:
    case mgmt::op::loadIrks:
    case mgmt::op::loadConnectionParameters:
    case mgmt::op::setAppearance:
    case mgmt::op::loadBlockedKeys:
      // Taken and kept nowhere: nothing here uses keys, parameters or the appearance.
      complete(channel, opcode, kIndex, mgmt::status::success);
      return;
    default:
      statusOnly(channel, opcode, kIndex, mgmt::status::unknownCommand);
      return;
  }
}

// Answers a command with its result: opcode, status, then the return parameters. A refusal may
// come this way too, when the reply has to repeat the address or discovery type it is about.
void Controller::complete(PacketSocket& to, std::uint16_t opcode, std::uint16_t index,
                          std::uint8_t status, const ByteData& params) {
  const ByteData body = PacketWriter().u16(opcode).u8(status).bytes(params).data();
  trace("mgmt > complete", opcode, PacketWriter().u8(status).bytes(params).data());
  to.send(packet(mgmt::ev::commandComplete, index, body));
}

// Answers a command with a status alone, for requests too malformed to echo and for refusals that
// have nothing to return.
void Controller::statusOnly(PacketSocket& to, std::uint16_t opcode, std::uint16_t index,
                            std::uint8_t status) {
  trace("mgmt > status", opcode, {status});
  to.send(packet(mgmt::ev::commandStatus, index, PacketWriter().u16(opcode).u8(status).data()));
}

// Sends to every open channel but `skip`, which is the one whose command caused the change and
// learns of it from its answer. With a null `skip`, every channel hears it.
void Controller::event(std::uint16_t code, const ByteData& params, const PacketSocket* skip) {
  trace("mgmt > event", code, params);
  const ByteData message = packet(code, kIndex, params);
  for (const auto& channel : channels_) {
    if (channel.get() != skip) {
      channel->send(message);
    }
  }
}

// The fields have fixed widths and order, 280 bytes in all: 6 for the address, 1 + 2 for version
// and manufacturer, 4 + 4 for supported and current settings, 3 for the class, 249 + 11 for the
// names.
ByteData Controller::info() const {
  PacketWriter out;
  for (std::uint8_t b : address_.bytes) {
    out.u8(b);
  }
  return out.u8(kCoreVersion)
      .u16(kManufacturer)
      .u32(kSupported)
      .u32(current_)
      .u8(0)
      .u8(0)
      .u8(0)  // no class of device: LE only
      .bytes(text(name_, kNameLength))
      .bytes(text(shortName_, kShortNameLength))
      .data();
}

ByteData Controller::settings() const {
  return PacketWriter().u32(current_).data();
}

// Ends a command that may have altered the settings. The requester gets the resulting settings
// even when nothing changed; the other channels hear only of a real difference from `before`.
void Controller::settingsChanged(PacketSocket& channel, std::uint16_t opcode,
                                 std::uint32_t before) {
  complete(channel, opcode, kIndex, mgmt::status::success, settings());
  if (current_ != before) {
    event(mgmt::ev::newSettings, settings(), &channel);
  }
}

void Controller::setDiscoverable(PacketSocket& channel, const ByteData& params) {
  const std::uint32_t before = current_;
  PacketReader in(params);
  const auto mode = in.u8();
  const auto timeout = in.u16();
  // Mode 0 is off, 1 general and 2 limited. Switching off takes no timeout and limited mode
  // requires one, so (0, 30) and (2, 0) are refused, while (1, 0) stays discoverable with no time
  // limit.
  if (!mode || !timeout || *mode > 2 || (*mode == 0 && *timeout != 0) ||
      (*mode == 2 && *timeout == 0)) {
    statusOnly(channel, mgmt::op::setDiscoverable, kIndex, mgmt::status::invalidParameters);
    return;
  }
  // Discoverable implies connectable. The other half of this rule is in the setConnectable
  // command, which clears discoverable when it switches off.
  if (*mode != 0 && (current_ & mgmt::setting::connectable) == 0) {
    statusOnly(channel, mgmt::op::setDiscoverable, kIndex, mgmt::status::rejected);
    return;
  }
  // A timeout is accepted only while powered; without one, the setting may be changed with the
  // power off.
  if (*timeout != 0 && (current_ & mgmt::setting::powered) == 0) {
    statusOnly(channel, mgmt::op::setDiscoverable, kIndex, mgmt::status::notPowered);
    return;
  }
  // The new command replaces a timer still running. Otherwise a 60-second timeout from an earlier
  // command would end a later one that set no limit.
  loop_.cancelAll(&discoverableTimer_);
  current_ =
      *mode != 0 ? current_ | mgmt::setting::discoverable : current_ & ~mgmt::setting::discoverable;
  if (*timeout != 0) {
    loop_.schedule(
        platform::seconds(*timeout),
        [this] {
          // No command is being answered when the time runs out, so the event goes to all channels
          // and skips none.
          current_ &= ~mgmt::setting::discoverable;
          event(mgmt::ev::newSettings, settings());
        },
        &discoverableTimer_);
  }
  settingsChanged(channel, mgmt::op::setDiscoverable, before);
}

// Shuts down what depends on power. The caller clears the powered bit and answers afterwards.
void Controller::powerOff() {
  // The kernel ends discovery and every link before it answers (Set Powered).
  loop_.cancelAll(&discoverableTimer_);
  // No event is sent for this bit here; the caller's settingsChanged() reports it together with
  // the powered bit.
  current_ &= ~mgmt::setting::discoverable;
  if (discovery_.active) {
    radio_->stopScan(*client_);
    discovery_.active = false;
    event(mgmt::ev::discovering, PacketWriter().u8(discovery_.type).u8(0).data());
  }
  // Ending a link does not disturb this loop: linkEnded() only posts the removal, so links_ stays
  // as it is until a later turn.
  for (const auto& link : links_) {
    link->abandon(mgmt::reason::localHost);
  }
}

// Handles both start commands. Plain discovery has a type byte only; service discovery adds an
// RSSI threshold, a count and that many 16-byte UUIDs. Malformed parameters get a bare status,
// while later refusals repeat the type.
void Controller::startDiscovery(PacketSocket& channel, std::uint16_t opcode,
                                const ByteData& params) {
  PacketReader in(params);
  const auto type = in.u8();
  std::optional<int> threshold;
  std::vector<platform::CBUUID> uuids;
  if (opcode == mgmt::op::startServiceDiscovery) {
    const auto rssi = in.u8();
    const auto count = in.u16();
    // The exact size is settled before the loop, which dereferences each read unchecked: a count
    // of 2 needs 32 more bytes, no more and no fewer.
    if (!rssi || !count || in.left() != std::size_t{*count} * 16) {
      statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
      return;
    }
    // The byte holds a signed number: 0xC4 is read as 196 and becomes -60 dBm. With the value 127
    // the threshold stays unset and signal strength is not checked.
    if (static_cast<std::int8_t>(*rssi) != kNoRssiThreshold) {
      threshold = static_cast<std::int8_t>(*rssi);
    }
    for (std::uint16_t i = 0; i < *count; ++i) {
      uuids.push_back(*uuidOfAttForm(*in.bytes(16)));
    }
  }
  if (!type || in.left() != 0) {
    statusOnly(channel, opcode, kIndex, mgmt::status::invalidParameters);
    return;
  }
  const ByteData echo = {*type};
  if ((current_ & mgmt::setting::powered) == 0) {
    complete(channel, opcode, kIndex, mgmt::status::notPowered, echo);
    return;
  }
  // There is one discovery for all channels, so a second start is refused even when it comes from
  // another client.
  if (discovery_.active) {
    complete(channel, opcode, kIndex, mgmt::status::busy, echo);
    return;
  }
  // As when the controller fails the command that enables scanning.
  if (refusesDiscovery_) {
    complete(channel, opcode, kIndex, mgmt::status::failed, echo);
    return;
  }
  // The type is a set of bits, one for each address type. The shift binds tighter than the &, so
  // brEdr serves as a bit number here, and a type that includes it is refused even if it also asks
  // for LE.
  if ((*type & mgmt::address::leDiscovery) == 0 || (*type & 1u << mgmt::address::brEdr) != 0) {
    complete(channel, opcode, kIndex, mgmt::status::invalidParameters, echo);
    return;
  }
  // Set before the scan starts, because discovered() reports nothing while discovery is inactive.
  // The empty last field makes devices seen in an earlier discovery count as new.
  discovery_ = Discovery{true, *type, threshold, uuids, {}};
  radio_->startScan(client_, std::nullopt);
  complete(channel, opcode, kIndex, mgmt::status::success, echo);
  // Follows the answer and goes to the requester as well, since the answer alone does not announce
  // the discovery state.
  event(mgmt::ev::discovering, PacketWriter().u8(*type).u8(1).data());
}

void Controller::stopDiscovery(PacketSocket& channel, const ByteData& params) {
  if (params.size() != 1) {
    statusOnly(channel, mgmt::op::stopDiscovery, kIndex, mgmt::status::invalidParameters);
    return;
  }
  if (!discovery_.active) {
    complete(channel, mgmt::op::stopDiscovery, kIndex, mgmt::status::rejected, params);
    return;
  }
  // The stop must name the type the discovery was started with, though it may come from a
  // different channel than the start.
  if (params[0] != discovery_.type) {
    complete(channel, mgmt::op::stopDiscovery, kIndex, mgmt::status::invalidParameters, params);
    return;
  }
  radio_->stopScan(*client_);
  discovery_.active = false;
  complete(channel, mgmt::op::stopDiscovery, kIndex, mgmt::status::success, params);
  // The type outlives the discovery in discovery_, so it can still be read here after the
  // discovery was marked inactive.
  event(mgmt::ev::discovering, PacketWriter().u8(discovery_.type).u8(0).data());
}

// Starts taking a link down. Refusals are answered at once; success is answered by linkEnded(),
// which finds the requester in disconnecting_.
void Controller::disconnect(PacketSocket& channel, const ByteData& params) {
  const auto address = readAddressInfo(params);
  if (!address || params.size() != kAddressInfo) {
    statusOnly(channel, mgmt::op::disconnect, kIndex, mgmt::status::invalidParameters);
    return;
  }
  const ByteData echo = addressInfo(address->first, address->second);
  if ((current_ & mgmt::setting::powered) == 0) {
    complete(channel, mgmt::op::disconnect, kIndex, mgmt::status::notPowered, echo);
    return;
  }
  LeLink* link = linkTo(address->first);
  // linkTo() also finds links that are still connecting, and these count as not connected here.
  if (link == nullptr || link->state() != LeLink::State::up) {
    complete(channel, mgmt::op::disconnect, kIndex, mgmt::status::notConnected, echo);
    return;
  }
  // Answered once the link is down; the requester hears no Device Disconnected for it.
  disconnecting_.push_back({&channel, address->first, address->second});
  // Comes after the entry is queued, so that linkEnded() finds the requester even if the link
  // should end within this call.
  link->disconnect(mgmt::reason::localHost, mgmt::status::notConnected);
}

void Controller::connectionInfo(PacketSocket& channel, const ByteData& params) {
  const auto address = readAddressInfo(params);
  if (!address || params.size() != kAddressInfo) {
    statusOnly(channel, mgmt::op::getConnectionInfo, kIndex, mgmt::status::invalidParameters);
    return;
  }
  const ByteData echo = addressInfo(address->first, address->second);
  const LeLink* link = linkTo(address->first);
  if (link == nullptr || link->state() != LeLink::State::up) {
    // The failure reply has the same layout as success, with zeros for the three measurements.
    complete(channel, mgmt::op::getConnectionInfo, kIndex, mgmt::status::notConnected,
             PacketWriter().bytes(echo).u8(0).u8(0).u8(0).data());
    return;
  }
  const auto known = known_.find(address->first);
  // The strength is that of the last advertisement heard from the device, not a measurement of the
  // connection, and 0 if there was none. It travels as a signed byte, so -60 goes out as 0xC4.
  const int rssi = known == known_.end() ? 0 : known->second.rssi;
  complete(channel, mgmt::op::getConnectionInfo, kIndex, mgmt::status::success,
           PacketWriter()
               .bytes(echo)
               .u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(rssi)))
               .u8(static_cast<std::uint8_t>(kUnknownPower))
               .u8(static_cast<std::uint8_t>(kUnknownPower))
               .data());
}

// Takes in one advertisement from the radio and reports it as Device Found if the running
// discovery wants it.
void Controller::discovered(const std::string& identifier, const std::optional<std::string>& name,
                            const platform::AdvertisementData& advertisement, int rssi) {
  const DeviceAddress address = DeviceAddress::ofIdentifier(identifier);
  // Recorded ahead of all filters and even without a discovery, because linkRequested() needs the
  // identifier to connect to the address. The newest name and strength replace the old ones.
  known_[address] = Known{identifier, name.value_or(""), rssi};
  if (!discovery_.active || (current_ & mgmt::setting::powered) == 0) {
    return;
  }
  // Only weaker signals are dropped: with a threshold of -60, a device at -70 is left out and one
  // at exactly -60 passes.
  if (discovery_.rssiThreshold && rssi < *discovery_.rssiThreshold) {
    return;
  }
  // One matching service is enough. A service discovery with no UUIDs filters on strength alone.
  if (!discovery_.uuids.empty()) {
    const auto services = advertisedServices(advertisement);
    const bool wanted = std::any_of(services.begin(), services.end(), [&](const auto& uuid) {
      return std::find(discovery_.uuids.begin(), discovery_.uuids.end(), uuid) !=
             discovery_.uuids.end();
    });
    if (!wanted) {
      return;
    }
  }
  const ByteData data = advertisingDataOf(advertisement);
  // A repeat of the same address and data is reported once per discovery. As this comes after the
  // filters, a device first dropped for a weak signal is still reported when it comes closer.
  if (!discovery_.reported.emplace(address, data).second) {
    return;
  }
  event(mgmt::ev::deviceFound, PacketWriter()
                                   .bytes(addressInfo(address, mgmt::address::lePublic))
                                   .u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(rssi)))
                                   .u32(isConnectable(advertisement) ? 0 : mgmt::kNotConnectable)
                                   .u16(static_cast<std::uint16_t>(data.size()))
                                   .bytes(data)
                                   .data());
}

// Finds the link a radio report is for. Requested links have not been given to the radio yet, and
// ended ones merely wait for removal, so neither may receive it.
LeLink* Controller::linkOf(const std::string& identifier) {
  for (const auto& link : links_) {
    if (link->identifier() == identifier && link->state() != LeLink::State::ended &&
        link->state() != LeLink::State::requested) {
      return link.get();
    }
  }
  return nullptr;
}

// Finds the link that occupies an address. It is stricter than linkOf(), accepting only links that
// are connecting or up.
LeLink* Controller::linkTo(const DeviceAddress& address) {
  for (const auto& link : links_) {
    if (link->address() == address &&
        (link->state() == LeLink::State::connecting || link->state() == LeLink::State::up)) {
      return link.get();
    }
  }
  return nullptr;
}

// Takes one disconnect report off the count for this peripheral and tells the caller whether to
// ignore it. With two reports owed, the next two are swallowed and the third reaches a link.
bool Controller::swallowOwedReport(const std::string& identifier) {
  auto it = owedReports_.find(identifier);
  if (it == owedReports_.end()) {
    return false;
  }
  // An entry is removed when it reaches zero, so an entry that exists stands for at least one
  // report and the decrement cannot go below zero.
  if (--it->second == 0) {
    owedReports_.erase(it);
  }
  return true;
}

// Decides what becomes of a link that wants to connect: refused with an errno value, or told which
// peripheral to connect to.
void Controller::linkRequested(LeLink& link) {
  if ((current_ & mgmt::setting::powered) == 0) {
    link.refuse(EHOSTUNREACH);  // no controller is up to route it to
    return;
  }
  const DeviceAddress address = link.address();
  LeLink* other = linkTo(address);
  // An address can have one link at a time. The lookup may return the very link that is asking,
  // which is no conflict.
  if (other != nullptr && other != &link) {
    link.refuse(EBUSY);
    return;
  }
  // The link knows an address while the radio works with identifiers; the advertisements recorded
  // by discovered() translate between them. A peripheral therefore has to be heard before it can
  // be connected to.
  const auto known = known_.find(address);
  if (known == known_.end()) {
    link.connect("", "");  // no advertiser of that address is in range
    return;
  }
  link.connect(known->second.identifier, known->second.name);
}

// All channels are told, since no management command asked for this connection. The zero is the
// length of the advertising data, of which none is attached.
void Controller::linkUp(LeLink& link) {
  event(mgmt::ev::deviceConnected, PacketWriter()
                                       .bytes(addressInfo(link.address(), link.addressType()))
                                       .u32(kInitiatedConnection)
                                       .u16(0)
                                       .data());
}

// Settles the accounts of a link that is over: a failed attempt gives Connect Failed, a connection
// that went down gives Device Disconnected and answers those who asked for it, and other endings
// send no event.
void Controller::linkEnded(LeLink& link, LeLink::End end) {
  // The radio has yet to report this disconnect. It is counted by identifier because the link will
  // be gone when the report arrives at swallowOwedReport().
  if (end.radioOwed) {
    ++owedReports_[link.identifier()];
  }
  const ByteData info = addressInfo(link.address(), link.addressType());
  if (end.kind == LeLink::End::Kind::failed) {
    event(mgmt::ev::connectFailed, PacketWriter().bytes(info).u8(end.code).data());
  } else if (end.kind == LeLink::End::Kind::down) {
    std::vector<const PacketSocket*> asked;
    // Several channels may have asked to disconnect the same device. Each gets its own answer,
    // with the address type it sent, and its entry leaves the queue.
    for (auto it = disconnecting_.begin(); it != disconnecting_.end();) {
      if (it->address == link.address()) {
        complete(*it->channel, mgmt::op::disconnect, kIndex, mgmt::status::success,
                 addressInfo(it->address, it->type));
        asked.push_back(it->channel);
        it = disconnecting_.erase(it);
      } else {
        ++it;
      }
    }
    const ByteData params = PacketWriter().bytes(info).u8(end.code).data();
    // event() can skip a single channel, but here each one that was just answered has to be left
    // out, so the sending is done by hand.
    for (const auto& channel : channels_) {
      if (std::find(asked.begin(), asked.end(), channel.get()) == asked.end()) {
        trace("mgmt > event", mgmt::ev::deviceDisconnected, params);
        channel->send(packet(mgmt::ev::deviceDisconnected, kIndex, params));
      }
    }
  }
  // The link may be the one making this call, so it must outlive it. Until the removal runs it
  // stays in links_, where the lookups pass over ended links.
  loop_.post([this, gone = &link] {
    std::erase_if(links_, [gone](const auto& l) { return l.get() == gone; });
  });
}

}  // namespace bleemu
