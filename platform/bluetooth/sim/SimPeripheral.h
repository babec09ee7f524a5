#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/CBError.h"
#include "platform/bluetooth/sim/Export.h"
#include "platform/bluetooth/sim/SimLink.h"
#include "platform/bluetooth/sim/SimService.h"
#include "platform/foundation/Clock.h"

namespace platform {

// A simulated peripheral: identity, advertisement, signal strength and a GATT table, with the
// timing of its link and the faults it can show on demand. Add it to a SimRadio. Reads answer
// with the stored value, writes store it; each request is answered after the link latency.
// Thread-safe.
class PLATFORM_BLUETOOTH_SIM_EXPORT SimPeripheral
    : public std::enable_shared_from_this<SimPeripheral> {
 public:
  // A write the peripheral received, in arrival order.
  struct ReceivedWrite {
    CBUUID characteristic;
    ByteData data;
    CBCharacteristicWriteType type;
  };

  SimPeripheral(std::optional<std::string> name, std::vector<SimService> services,
                std::string identifier = makeIdentifier());
  virtual ~SimPeripheral();
  SimPeripheral(const SimPeripheral&) = delete;
  SimPeripheral& operator=(const SimPeripheral&) = delete;

  // A fresh identifier, unique in the process: upper-case UUID text.
  static std::string makeIdentifier();

  const std::string& identifier() const { return identifier_; }
  std::optional<std::string> name() const;
  // A peripheral may rename itself; its next advertisement carries the new name.
  void setName(std::optional<std::string> name);
  // By default the local name, every service identifier and the connectable flag.
  AdvertisementData advertisementData() const;
  void setAdvertisementData(AdvertisementData advertisement);
  int rssi() const;
  void setRSSI(int rssi);

  Duration advertisingInterval() const;
  void setAdvertisingInterval(Duration interval);
  // From the connect request to the connected report.
  Duration connectionLatency() const;
  void setConnectionLatency(Duration latency);
  // From a request to its answer (discovery, reads, write confirmations, signal strength).
  Duration linkLatency() const;
  void setLinkLatency(Duration latency);
  // Sets the write limits: MTU - 3 bytes without response; 512 with response.
  std::size_t mtu() const;
  void setMTU(std::size_t mtu);

  // Faults.
  // Connect requests stay pending until cancelled.
  void setNeverConnects(bool never);
  bool neverConnects() const;
  // Connect requests fail after the connection latency.
  void setRefusesConnections(bool refuses);
  bool refusesConnections() const;
  // Writes are rejected: with response the confirmation carries an error; without, dropped.
  void setRefusesWrites(bool refuses);
  // The attribute protocol's error code a refused write carries (Write Not Permitted, 0x03,
  // unless set): a chip may answer with another, such as Insufficient Authentication or one of
  // its own (0x80 to 0x9F).
  void setRefusalCode(std::int64_t code);
  // Writes with response are taken but never confirmed.
  void setLosesConfirmations(bool loses);
  // Ends the link now, as a link loss.
  void loseLink();

  bool isConnected() const;
  std::optional<ByteData> value(const CBUUID& characteristic) const;
  // The value later reads answer with.
  void setValue(const CBUUID& characteristic, ByteData value);
  // Sends a notification when the client subscribed to it; returns whether it did.
  bool notify(const CBUUID& characteristic, ByteData value);
  bool isNotifying(const CBUUID& characteristic) const;
  std::vector<ReceivedWrite> receivedWrites() const;
  // Whether writes are kept for receivedWrites() (the default); a long-running peripheral that
  // no test inspects keeps none, so its memory does not grow with the data.
  void setRecordsWrites(bool records);
  // Forgets the writes received so far, so a long test can look at each step's writes alone.
  void clearReceivedWrites();

 protected:
  friend class SimRadio;

  struct Attribute {
    std::uint16_t handle = 0;
    std::uint16_t serviceHandle = 0;
    CBUUID uuid;
    CBCharacteristicProperties properties = 0;
    ByteData value;
    bool notifying = false;
  };

  // The link side, called by the radio (never with the radio's lock held).
  void didConnect(std::shared_ptr<SimLink> link);
  void didDisconnect();
  void discoverServices(const std::optional<std::vector<CBUUID>>& services);
  void discoverCharacteristics(std::uint16_t serviceHandle,
                               const std::optional<std::vector<CBUUID>>& uuids);
  void setNotifyValue(std::uint16_t handle, bool enabled);
  void readValue(std::uint16_t handle);
  void readRSSI();
  virtual void writeValue(std::uint16_t handle, const ByteData& data,
                          CBCharacteristicWriteType type);
  virtual bool canSendWriteWithoutResponse() const;
  std::size_t maximumWriteValueLength(CBCharacteristicWriteType type) const;

  // For subclasses, with mutex_ held.
  virtual void linkOpenedLocked() {}
  // The link is gone (either side ended it): drop what belongs to it.
  virtual void linkClosedLocked() {}
  Attribute* attributeLocked(std::uint16_t handle);
  Attribute* attributeLocked(const CBUUID& uuid);
  // The error a write gets before it is taken, or none.
  std::optional<NSError> writeErrorLocked(const Attribute* attribute,
                                          CBCharacteristicWriteType type) const;
  // Stores and records a write that was taken.
  void takeWriteLocked(Attribute& attribute, const ByteData& data, CBCharacteristicWriteType type);
  // Confirms a write with response after `delay`, unless confirmations are being lost.
  void confirmWriteLocked(std::uint16_t handle, std::optional<NSError> error, Duration delay);
  // Notifies `data` if the client subscribed; returns whether it did.
  bool notifyLocked(Attribute& attribute, ByteData data);
  // Ends the link from this side with a link-loss error.
  void loseLinkLocked();
  std::size_t mtuLocked() const { return mtu_; }
  Duration linkLatencyLocked() const { return linkLatency_; }

  mutable std::mutex mutex_;
  std::shared_ptr<SimLink> link_;

 private:
  const std::string identifier_;
  std::optional<std::string> name_;
  AdvertisementData advertisement_;
  int rssi_ = -60;
  Duration advertisingInterval_ = seconds(0.1);
  Duration connectionLatency_ = seconds(0.05);
  Duration linkLatency_ = seconds(0.03);
  std::size_t mtu_ = 247;
  bool neverConnects_ = false;
  bool refusesConnections_ = false;
  bool refusesWrites_ = false;
  std::int64_t refusalCode_ = static_cast<std::int64_t>(CBATTError::writeNotPermitted);
  bool losesConfirmations_ = false;
  bool recordsWrites_ = true;
  std::vector<CBBackendService> services_;
  std::vector<Attribute> attributes_;
  std::vector<ReceivedWrite> receivedWrites_;
};

}  // namespace platform
