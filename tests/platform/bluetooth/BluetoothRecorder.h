/*
 * Turns Bluetooth callbacks into data a test can compare: most reports become one text line in a
 * shared event list, built from a keyword, the names or UUIDs involved and an error suffix when
 * there is one. Successful FFF1 values and ready-to-send reports bypass that list and go to byte
 * buffers and a counter instead. Both routes end in the same thread check, which raises a flag and
 * still keeps the report. Tests run the loop first, then query the list by exact line or read the
 * public fields.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBPeripheralDelegate.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/RunLoop.h"

namespace platform::testing {

// Records every central and peripheral report as one line of text, in arrival order, and
// checks that each arrives on the loop's thread.
class BluetoothRecorder : public CBCentralManagerDelegate, public CBPeripheralDelegate {
 public:
  // Not owned here, so the loop has to outlive the reports; while this is null the thread check
  // does nothing.
  RunLoop* loop = nullptr;  // when set, reports off its thread are flagged
  std::vector<std::string> events;
  std::vector<ByteData> values;  // FFF1 notifications, in order (not in `events`)
  ByteData received;             // every FFF1 byte, in order
  // Holds a share of the peripheral, so it stays alive after discovery for a later connect.
  std::shared_ptr<CBPeripheral> lastDiscovered;
  int discoveries = 0;
  int confirmations = 0;
  int readyReports = 0;
  // Sticky: one report on another thread sets it, and later reports on the right thread do not
  // clear it.
  bool offLoopThread = false;

  // Two lowercase digits per byte, high half first, so 0xA5 gives "a5" and 0x0A keeps its zero as
  // "0a". Empty data gives an empty string.
  static std::string hex(const ByteData& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (auto b : data) {
      text += kDigits[b >> 4];
      text += kDigits[b & 0x0F];
    }
    return text;
  }
  // Starts with a space so it can be appended to any line: domain "D" with code 6 gives " error D
  // 6", and no error adds nothing.
  static std::string error(const std::optional<NSError>& e) {
    return e ? " error " + e->domain + " " + std::to_string(e->code) : "";
  }

  // Compares whole lines, so "connect" does not match "connect BX726-1"; an expected failure must
  // include its error suffix.
  bool has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  std::size_t count(const std::string& event) const {
    return std::count(events.begin(), events.end(), event);
  }

  void centralManagerDidUpdateState(CBCentralManager& central) override {
    record("state " + std::to_string(static_cast<int>(central.state())));
  }
  void centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(
      CBCentralManager&, const std::shared_ptr<CBPeripheral>& p, const AdvertisementData&,
      int rssi) override {
    // Counts reports, not distinct peripherals: the same one seen twice adds two.
    ++discoveries;
    lastDiscovered = p;
    record("discover " + p->name().value_or("?") + " " + std::to_string(rssi));
  }
  void centralManagerDidConnectPeripheral(CBCentralManager&,
                                          const std::shared_ptr<CBPeripheral>& p) override {
    record("connect " + p->name().value_or("?"));
  }
  void centralManagerDidFailToConnectPeripheralError(CBCentralManager&,
                                                     const std::shared_ptr<CBPeripheral>& p,
                                                     const std::optional<NSError>& e) override {
    record("fail " + p->name().value_or("?") + error(e));
  }
  void centralManagerDidDisconnectPeripheralError(CBCentralManager&,
                                                  const std::shared_ptr<CBPeripheral>& p,
                                                  const std::optional<NSError>& e) override {
    record("disconnect " + p->name().value_or("?") + error(e));
  }

  void peripheralDidDiscoverServices(const std::shared_ptr<CBPeripheral>& p,
                                     const std::optional<NSError>& e) override {
    std::string text = "services";
    for (const auto& s : p->services())
      text.append(" ").append(s->UUID().UUIDString());
    record(text + error(e));
  }
  void peripheralDidDiscoverCharacteristicsForServiceError(
      const std::shared_ptr<CBPeripheral>&, const std::shared_ptr<CBService>& s,
      const std::optional<NSError>& e) override {
    std::string text = "characteristics " + s->UUID().UUIDString() + ":";
    for (const auto& c : s->characteristics())
      text.append(" ").append(c->UUID().UUIDString());
    record(text + error(e));
  }
  void peripheralDidUpdateNotificationStateForCharacteristicError(
      const std::shared_ptr<CBPeripheral>&, const std::shared_ptr<CBCharacteristic>& c,
      const std::optional<NSError>& e) override {
    // On or off comes from the characteristic's state at the time of the report, not from the
    // error, so a line can carry both a state and an error.
    record("notify " + c->UUID().UUIDString() + (c->isNotifying() ? " on" : " off") + error(e));
  }
  void peripheralDidUpdateValueForCharacteristicError(const std::shared_ptr<CBPeripheral>&,
                                                      const std::shared_ptr<CBCharacteristic>& c,
                                                      const std::optional<NSError>& e) override {
    const ByteData value = c->value().value_or(ByteData{});
    // An FFF1 report with an error falls through to the event list, so its bytes never mix into
    // the received stream.
    if (c->UUID() == CBUUID::UUIDWithString("FFF1") && !e) {
      values.push_back(value);
      received.insert(received.end(), value.begin(), value.end());
      // The early return skips record(), which would otherwise make this check.
      checkThread();
      return;
    }
    record("value " + c->UUID().UUIDString() + " " + hex(value) + error(e));
  }
  void peripheralDidWriteValueForCharacteristicError(const std::shared_ptr<CBPeripheral>&,
                                                     const std::shared_ptr<CBCharacteristic>& c,
                                                     const std::optional<NSError>& e) override {
    // Failed writes count too; only the event line's error suffix tells them apart.
    ++confirmations;
    record("written " + c->UUID().UUIDString() + error(e));
  }
  void peripheralIsReadyToSendWriteWithoutResponse(const std::shared_ptr<CBPeripheral>&) override {
    ++readyReports;
    checkThread();
  }
  void peripheralDidReadRSSIError(const std::shared_ptr<CBPeripheral>&, int rssi,
                                  const std::optional<NSError>& e) override {
    record("rssi " + std::to_string(rssi) + error(e));
  }

 private:
  void record(std::string event) {
    events.push_back(std::move(event));
    checkThread();
  }
  void checkThread() {
    if (loop != nullptr && !loop->isLoopThread())
      offLoopThread = true;
  }
};

}  // namespace platform::testing
