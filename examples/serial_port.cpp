// Set the bridge chip's serial port (0x06 frame) and modem lines (0x07 frame), read the chip's
// replies (0x86, 0x87) and its modem and buffer status (0x88). Every frame goes to FFF3 as a
// write with response, through the peripheral itself: the manager's writeData sends chunks
// without response, which FFF3 does not take, so it refuses such a write.
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

using platform::ByteData;

class App : public kly::BLEAssistDelegate {
 public:
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData&, int) override {
    if (!chip && peripheral->name().value_or("").find("BX726") != std::string::npos) {
      chip = peripheral;
      kly::KLYBLEManager::getInstance()->connect(peripheral);
    }
  }
  void BLEManagerService(const std::shared_ptr<platform::CBService>&,
                         const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list,
                         const std::optional<platform::NSError>&) override {
    for (const auto& characteristic : list) {
      if (characteristic->UUID().UUIDString() == "FFF3") {
        control = characteristic;
      }
    }
  }
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>&) override {
    // FFF3 carries the chip's replies and status; FFF1 the bytes from its UART.
    if (characteristic->UUID().UUIDString() == "FFF3" && characteristic->value()) {
      packets.push_back(*characteristic->value());
    }
  }

  // Runs the main loop until the chip sends a packet of `type`; earlier packets are dropped.
  ByteData awaitPacket(std::uint8_t type) {
    ByteData packet;
    platform::RunLoop::main().runUntil(
        [&] {
          while (!packets.empty() && packet.empty()) {
            if (packets.front()[0] == type) {
              packet = packets.front();
            }
            packets.pop_front();
          }
          return !packet.empty();
        },
        platform::seconds(5));
    return packet;
  }

  void send(const ByteData& frame) const {
    chip->writeValue(frame, control, platform::CBCharacteristicWriteType::withResponse);
  }

  std::shared_ptr<platform::CBPeripheral> chip;
  std::shared_ptr<platform::CBCharacteristic> control;
  std::deque<ByteData> packets;
};

int main() {
  auto radio = std::make_shared<platform::SimRadio>();
  auto simulated = std::make_shared<platform::SimBridgeChip>("BX726-1");
  radio->addPeripheral(simulated);
  platform::setDefaultBackend(radio);

  auto app = std::make_shared<App>();
  kly::KLYBLEManager::getInstance()->setDelegate(app);

  // On FFF3 the manager itself sends 07 00 05 00 01 01 01 03 (flow control, DTR and RTS on):
  // wait for the chip's answer to it, or it is taken for the answer to the app's own frame.
  ByteData reply = app->awaitPacket(0x87);
  if (reply.empty() || !app->control) {
    std::puts("no bridge chip set up");
    return 1;
  }
  std::printf("manager's modem lines confirmed: %s\n",
              kly::ByteUtils::convertDataToHexStr(reply).c_str());

  app->send(kly::CmdUtils::cmdSetSerialBaud(9600, 8, 1, 2));  // 9600 baud, 8 bits, 1 stop, even
  reply = app->awaitPacket(0x86);
  if (!kly::ByteUtils::checkPacketSum(reply)) {
    std::puts("no serial-port reply");  // a bad checksum parses as all zeros
    return 1;
  }
  const kly::SerialBaudItem port = kly::ParseUtils::paramsSerialBaud(reply);
  std::printf("serial port: %lld baud, %lld data bits, %lld stop bit, parity %lld\n",
              static_cast<long long>(port.baudRate), static_cast<long long>(port.dataBit),
              static_cast<long long>(port.stopBit), static_cast<long long>(port.parity));

  app->send(kly::CmdUtils::cmdSetSerialModem(0, 1, 0));  // no flow control, DTR on, RTS off
  reply = app->awaitPacket(0x87);
  const kly::SerialModemItem lines = kly::ParseUtils::paramsSerialModem(reply);
  std::printf("modem lines: flow %d, DTR %lld, RTS %lld\n", lines.flow,
              static_cast<long long>(lines.dtr), static_cast<long long>(lines.rts));

  // The far end of the UART raises RI and DCD; the chip reports it in a 0x88 status packet.
  simulated->setModemInputs({.cts = true, .dsr = true, .ri = true, .dcd = true});
  const kly::ModemNotifyItem status = kly::ParseUtils::paramsUptModem(app->awaitPacket(0x88));
  std::printf("status: changed %lld, CTS %lld, DSR %lld, RI %lld, DCD %lld\n",
              static_cast<long long>(status.modemChange), static_cast<long long>(status.modemCts),
              static_cast<long long>(status.modemDsr), static_cast<long long>(status.modemRi),
              static_cast<long long>(status.modemDcd));
  return 0;
}
