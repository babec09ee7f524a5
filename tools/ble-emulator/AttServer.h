#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "tools/ble-emulator/AttDatabase.h"

namespace bleemu {

// The GATT server of one emulated peripheral: the attribute protocol (ATT) towards the central,
// over a table whose characteristic values live on a simulated peripheral. Discovery and
// declarations are answered from the table; reads, writes and subscriptions go to the
// peripheral, and the request waits for its answer. The client sends one request at a time
// (ATT 3.3.2); commands and notifications pass meanwhile.
class AttServer {
 public:
  // The simulated peripheral behind the table; it answers through the *Answered calls.
  class Peripheral {
   public:
    virtual ~Peripheral() = default;
    virtual void read(std::uint16_t simHandle) = 0;
    virtual void write(std::uint16_t simHandle, const platform::ByteData& value,
                       platform::CBCharacteristicWriteType type) = 0;
    virtual void subscribe(std::uint16_t simHandle, bool enabled) = 0;
    // The largest ATT MTU the peripheral takes.
    virtual std::uint16_t mtu() const = 0;
  };
  using Send = std::function<void(const platform::ByteData& pdu)>;

  AttServer(AttDatabase database, Peripheral& peripheral, Send send);

  // One PDU from the central.
  void received(const platform::ByteData& pdu);

  // A value report of the peripheral: the answer to the read waiting on that characteristic,
  // else a notification. `error` is an ATT error code.
  void valueReported(std::uint16_t simHandle, const platform::ByteData& value,
                     std::optional<std::uint8_t> error);
  void writeAnswered(std::uint16_t simHandle, std::optional<std::uint8_t> error);
  void subscriptionAnswered(std::uint16_t simHandle, std::optional<std::uint8_t> error);

  std::uint16_t mtu() const { return mtu_; }

 private:
  // The request waiting for the peripheral.
  struct Pending {
    std::uint8_t opcode = 0;
    std::uint16_t handle = 0;
    std::uint16_t offset = 0;
    std::uint16_t configuration = 0;  // a client configuration write: the bits asked for
  };
  struct PreparedWrite {
    std::uint16_t handle;
    std::uint16_t offset;
    platform::ByteData part;
  };
  // The handles a find or read-by request covers.
  struct Range {
    std::uint16_t start;
    std::uint16_t end;
    bool holds(std::uint16_t handle) const { return handle >= start && handle <= end; }
  };

  void request(const platform::ByteData& pdu);
  void command(const platform::ByteData& pdu);
  void done();
  void error(std::uint8_t opcode, std::uint16_t handle, std::uint8_t code);
  void respond(const platform::ByteData& pdu);
  // The range a find or read-by request opens with, when the request is whole (`whole`: what
  // follows the range was read too) and the range valid; otherwise the error is sent.
  std::optional<Range> requestedRange(const platform::ByteData& pdu,
                                      std::optional<std::uint16_t> start,
                                      std::optional<std::uint16_t> end, bool whole);
  // Answers a find or read-by request with the list in `response`, or with Attribute Not Found
  // at the range's start when the list holds no entry.
  void respondWithList(const platform::ByteData& pdu, const Range& range,
                       const platform::ByteData& response, bool found);

  void exchangeMtu(const platform::ByteData& pdu);
  void findInformation(const platform::ByteData& pdu);
  void findByTypeValue(const platform::ByteData& pdu);
  void readByType(const platform::ByteData& pdu);
  void read(const platform::ByteData& pdu, bool blob);
  void readByGroupType(const platform::ByteData& pdu);
  void write(const platform::ByteData& pdu);
  void prepareWrite(const platform::ByteData& pdu);
  void executeWrite(const platform::ByteData& pdu);
  // Writes the next handle of an executed queue to the peripheral, or answers.
  void writeNextPrepared();
  void answerRead(const Pending& pending, const platform::ByteData& value);

  AttDatabase database_;
  Peripheral& peripheral_;
  const Send send_;
  std::uint16_t mtu_ = 23;  // the protocol's default until an exchange
  std::optional<Pending> pending_;
  std::deque<platform::ByteData> waiting_;  // requests behind the pending one
  std::vector<PreparedWrite> prepared_;
  std::vector<std::pair<std::uint16_t, platform::ByteData>> executing_;
};

}  // namespace bleemu
