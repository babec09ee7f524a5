/*
 * Drives a simulated serial bridge through a central: data written to FFF2 goes out on a simulated
 * UART, loops back and returns as notifications on FFF1, while FFF3 carries control frames and
 * status. Tests call start() first, which connects, discovers and subscribes, then push data with
 * pump() or send a frame with command(). Results are read from the recorder and from the chip's
 * own counters. Time is virtual, so baud rates and delays can be checked with exact arithmetic.
 */
#include <gtest/gtest.h>

#include <span>

#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBService.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/foundation/OperationQueue.h"
#include "tests/platform/bluetooth/BluetoothTest.h"

namespace platform::testing {
namespace {

// The term i * 7 alone repeats after 256 bytes, so i / 256 is added to make one block differ from
// the next: index 0 gives 0, index 256 gives 1793, stored as 1. A lost, repeated or swapped block
// then shows up in a comparison.
ByteData pattern(std::size_t size) {
  ByteData data(size);
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return data;
}

// The `count` bytes of `data` from `offset`.
ByteData slice(const ByteData& data, std::size_t offset, std::size_t count) {
  // subspan does not check its range, so offset + count must not exceed the size of data. The
  // result is a copy that outlives the span.
  const auto part = std::span(data).subspan(offset, count);
  return {part.begin(), part.end()};
}

// A connected chip with its characteristics discovered and both notifications on.
class BridgeChipTest : public BluetoothTest {
 protected:
  void start(SimBridgeChip::Settings settings = {}) {
    chip = std::make_shared<SimBridgeChip>("BX726-1", settings);
    radio->addPeripheral(chip);
    p = connect(*chip);
    discoverAll(p);
    dataIn = find(p, "FFF1");
    dataOut = find(p, "FFF2");
    control = find(p, "FFF3");
    // Both subscriptions need the characteristics found above, and a test may rely on them only
    // after the wait below has seen them confirmed.
    p->setNotifyValue(true, dataIn);
    p->setNotifyValue(true, control);
    ASSERT_TRUE(runUntil([&] { return dataIn->isNotifying() && control->isNotifying(); }));
    // Drops the setup events so tests can compare the whole list. The recorder's other tallies are
    // left as they are.
    recorder->events.clear();
  }

  // Sends `outgoing` through FFF2 without response, as fast as readiness allows.
  void pump() {
    // Progress is kept in sent, so a later call resumes where this one stopped. For 4096 bytes
    // that makes 16 writes of 244 and a last one of 192.
    while (sent < outgoing.size() && p->state() == CBPeripheralState::connected &&
           p->canSendWriteWithoutResponse()) {
      const std::size_t n = std::min<std::size_t>(244, outgoing.size() - sent);
      p->writeValue(slice(outgoing, sent, n), dataOut, CBCharacteristicWriteType::withoutResponse);
      sent += n;
    }
    // When the buffer is full the rest is retried after 2 ms of virtual time. Polling ends once
    // everything is sent or the link is gone, so a lost link leaves no endless timer.
    if (sent < outgoing.size() && p->state() == CBPeripheralState::connected) {
      loop.schedule(
          2ms, [this] { pump(); }, this);
    }
  }

  // Writing with response makes the recorder log "written FFF3" as well as any reply frame, unless
  // the chip loses the confirmation.
  void command(const ByteData& frame) {
    p->writeValue(frame, control, CBCharacteristicWriteType::withResponse);
  }

  std::shared_ptr<SimBridgeChip> chip;
  std::shared_ptr<CBPeripheral> p;
  std::shared_ptr<CBCharacteristic> dataIn, dataOut, control;
  ByteData outgoing;
  std::size_t sent = 0;
};

TEST_F(BridgeChipTest, OffersTheBridgeServiceAndMTUBasedLimits) {
  start();
  EXPECT_NE(p->name()->find("BX726"), std::string::npos);
  ASSERT_EQ(p->services().size(), 1u);
  EXPECT_EQ(p->services()[0]->UUID().UUIDString(), "FFF0");
  EXPECT_EQ(dataIn->properties(), CBCharacteristicPropertyNotify);
  EXPECT_EQ(dataOut->properties(),
            CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse);
  EXPECT_EQ(control->properties(), CBCharacteristicPropertyNotify | CBCharacteristicPropertyWrite);
  // 244 is also the chunk size used by the transfers in these tests; a write with response has its
  // own, larger limit.
  EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse), 244u);
  EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withResponse), 512u);
}

TEST_F(BridgeChipTest, AnswersControlFramesWithRepliesCarryingTheSettings) {
  start();
  struct Case {
    ByteData frame;
    std::vector<std::string> events;
  };
  // In these frames the third byte counts the bytes after it and the last byte is the sum of the
  // payload: 01 + 01 + 01 = 03. A reply repeats the payload and sets the top bit of the first
  // byte, so 07 becomes 87. The baud rate is little endian: 00 C2 01 00 is 0x1C200, or 115200, and
  // 80 25 00 00 is 9600.
  const Case cases[] = {
      {{0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03},
       {"written FFF3", "value FFF3 8700050001010103"}},
      {{0x06, 0x00, 0x09, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x08, 0x01, 0x00, 0xCC},
       {"written FFF3", "value FFF3 8600090000c20100080100cc"}},
      {{0x06, 0x00, 0x09, 0x00, 0x80, 0x25, 0x00, 0x00, 0x07, 0x02, 0x02, 0xB0},
       {"written FFF3", "value FFF3 8600090080250000070202b0"}},
      // A bad checksum, an unknown type, a baud rate of 0 and a short frame get no reply.
      {{0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x04}, {"written FFF3"}},
      {{0x09, 0x00, 0x02, 0x00, 0x00}, {"written FFF3"}},
      {{0x06, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x09}, {"written FFF3"}},
      {{0x06, 0x00, 0x03, 0x00, 0x00}, {"written FFF3"}},
  };
  for (const Case& c : cases) {
    recorder->events.clear();
    command(c.frame);
    // A fixed run rather than a wait, because the rejected frames must be given time to show that
    // no reply comes.
    loop.runFor(200ms);
    EXPECT_EQ(recorder->events, c.events) << BluetoothRecorder::hex(c.frame);
  }
  EXPECT_EQ(chip->counters().rejectedFrames, 4u);
  // The values come from the third frame, the last one accepted; the later frame with baud rate 0
  // changed nothing.
  const auto serial = chip->serialParameters();
  EXPECT_EQ(serial.baudRate, 9600u);
  EXPECT_EQ(serial.dataBits, 7);
  EXPECT_EQ(serial.stopBits, 2);
  EXPECT_EQ(serial.parity, 2);
  EXPECT_EQ(chip->modemControl().flow, 1);
  EXPECT_EQ(chip->modemControl().dtr, 1);
  EXPECT_EQ(chip->modemControl().rts, 1);
}

TEST_F(BridgeChipTest, ACorruptingChipSendsEveryFrameWithAWrongChecksum) {
  start();
  // Corruption applies to what the chip sends, so the correct incoming frame is still accepted and
  // confirmed. The reply ends in 04 where the payload sums to 03.
  chip->setCorruptsFrames(true);
  command({0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03});
  loop.runFor(200ms);
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"written FFF3", "value FFF3 8700050001010104"}));
  recorder->events.clear();
  // The inputs left out keep their defaults, so DSR stays up and the status byte is 20. The
  // payload 02 20 sums to 22, and the corrupted frame ends in 23.
  chip->setModemInputs({.cts = false});
  loop.runFor(200ms);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"value FFF3 88000400022023"});
}

TEST_F(BridgeChipTest, TheTransmitBufferFillsAndReportsReadinessWhenItDrains) {
  start();
  // The loop does not run between these writes, so nothing drains and the four of them fill the
  // buffer.
  for (std::uint8_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(p->canSendWriteWithoutResponse());
    p->writeValue({i}, dataOut, CBCharacteristicWriteType::withoutResponse);
  }
  EXPECT_FALSE(p->canSendWriteWithoutResponse());
  // A write without response reports no error to its sender; the loss is visible only in the
  // chip's counter and in the missing byte 4 below.
  p->writeValue({4}, dataOut, CBCharacteristicWriteType::withoutResponse);  // dropped
  EXPECT_EQ(chip->counters().droppedWrites, 1u);
  const Duration start = now();
  ASSERT_TRUE(runUntil([&] { return recorder->readyReports == 1; }));
  EXPECT_LE(now() - start, Duration(15ms));  // the next connection event
  EXPECT_TRUE(p->canSendWriteWithoutResponse());
  ASSERT_TRUE(runUntil([&] { return recorder->received.size() == 4; }));
  EXPECT_EQ(recorder->received, (ByteData{0, 1, 2, 3}));
  // Readiness is reported once for the change from full to not full, and not again while the
  // buffer stays open.
  loop.runFor(1s);
  EXPECT_EQ(recorder->readyReports, 1);
}

TEST_F(BridgeChipTest, LoopsBackKilobytesByteForByteAtTheBaudRateWithBufferStatus) {
  start();
  outgoing = pattern(4096);
  pump();
  ASSERT_TRUE(runUntil([&] { return recorder->received.size() >= outgoing.size(); }));
  EXPECT_EQ(recorder->received, outgoing);
  for (const ByteData& v : recorder->values)
    EXPECT_LE(v.size(), 244u);
  // 10 bits a byte at 115200 baud.
  EXPECT_GE(now(), seconds(4096 * 10 / 115200.0));
  EXPECT_LT(now(), seconds(4096 * 10 / 115200.0 + 0.3));
  const auto counters = chip->counters();
  EXPECT_EQ(counters.bytesReceived, 4096u);
  EXPECT_EQ(counters.uartBytesSent, 4096u);
  EXPECT_EQ(counters.droppedWrites, 0u);
  // The serial send buffer filled (flags 0x04) and drained (0x01); CTS and DSR are up.
  ASSERT_TRUE(runUntil([&] { return recorder->has("value FFF3 88000400013031"); }));
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"value FFF3 88000400043034", "value FFF3 88000400013031"}));
  EXPECT_GE(recorder->readyReports, 1);
}

TEST_F(BridgeChipTest, ASlowerBaudRateTakesLonger) {
  start();
  // The command is written before the data so that the new rate covers the transfer: 960 bytes of
  // 10 bits at 9600 baud take exactly 1 s, against about 0.08 s at 115200.
  command({0x06, 0x00, 0x09, 0x00, 0x80, 0x25, 0x00, 0x00, 0x08, 0x01, 0x00, 0xAE});  // 9600
  outgoing = pattern(960);
  pump();
  ASSERT_TRUE(runUntil([&] { return recorder->received.size() >= outgoing.size(); }));
  EXPECT_EQ(recorder->received, outgoing);
  EXPECT_GE(now(), 1s);
}

TEST_F(BridgeChipTest, WritesFromAWorkerThreadAreSafeAndArriveInOrder) {
  start();
  outgoing = pattern(8192);
  // The write worker of a sender: a serial queue that polls readiness with short sleeps.
  OperationQueue worker(clock);
  worker.addOperation([&] {
    std::size_t offset = 0;
    while (offset < outgoing.size()) {
      // This worker is the one writer, so a free slot seen here cannot be taken by another before
      // the write below.
      if (!p->canSendWriteWithoutResponse()) {
        clock->sleepFor(1ms);
        continue;
      }
      const std::size_t n = std::min<std::size_t>(244, outgoing.size() - offset);
      p->writeValue(slice(outgoing, offset, n), dataOut,
                    CBCharacteristicWriteType::withoutResponse);
      offset += n;
    }
  });
  // The loop runs on the test's thread while the worker writes. The condition reads just the size
  // of outgoing, which nobody changes during the transfer.
  const bool done = runUntil([&] { return recorder->received.size() >= outgoing.size(); }, 60s);
  ASSERT_TRUE(done);
  EXPECT_EQ(recorder->received, outgoing);
  EXPECT_EQ(chip->counters().droppedWrites, 0u);
  // Although the writes came from another thread, the delegate callbacks must still have run on
  // the loop's thread.
  EXPECT_FALSE(recorder->offLoopThread);
}

TEST_F(BridgeChipTest, ModemInputChangesAreReportedAndCTSHoldsTheUARTUnderFlowControl) {
  start();
  command({0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03});  // RTS/CTS flow control on
  // In the status byte CTS is 10 and DSR is 20, with RI and DCD making up C0. Without CTS that
  // gives E0, and 02 + E0 = E2 as the checksum; with CTS back it is F0 and F2.
  chip->setModemInputs({.cts = false, .dsr = true, .ri = true, .dcd = true});
  ASSERT_TRUE(runUntil([&] { return recorder->has("value FFF3 8800040002e0e2"); }));
  EXPECT_FALSE(chip->modemInputs().cts);
  p->writeValue({1, 2, 3}, dataOut, CBCharacteristicWriteType::withoutResponse);
  // Three bytes need about 0.26 ms at 115200 baud, so a silent second shows that the UART is held
  // and not just slow.
  loop.runFor(1s);
  EXPECT_TRUE(recorder->received.empty());
  chip->setModemInputs({.cts = true, .dsr = true, .ri = true, .dcd = true});
  ASSERT_TRUE(runUntil([&] { return recorder->received.size() == 3; }));
  EXPECT_TRUE(recorder->has("value FFF3 8800040002f0f2"));
}

TEST_F(BridgeChipTest, WithoutLoopbackTheUARTOutputIsSunk) {
  SimBridgeChip::Settings settings;
  settings.loopback = false;
  start(settings);
  outgoing = pattern(1000);
  pump();
  ASSERT_TRUE(runUntil([&] { return chip->counters().uartBytesSent == 1000; }));
  // The UART has already sent all 1000 bytes, so this extra second would expose a late echo.
  loop.runFor(1s);
  EXPECT_TRUE(recorder->received.empty());
}

TEST_F(BridgeChipTest, NotificationsNobodySubscribedToAreDropped) {
  start();
  p->setNotifyValue(false, dataIn);
  // The write must wait until the unsubscription has taken effect, or the echo could still be
  // delivered.
  ASSERT_TRUE(runUntil([&] { return !dataIn->isNotifying(); }));
  p->writeValue({1, 2, 3}, dataOut, CBCharacteristicWriteType::withoutResponse);
  loop.runFor(1s);
  EXPECT_TRUE(recorder->received.empty());
  // The three looped-back bytes travel as one notification, so the counter rises by one and not by
  // three.
  EXPECT_EQ(chip->counters().droppedNotifications, 1u);
}

TEST_F(BridgeChipTest, AStalledTransmitBufferStaysFullUntilReleased) {
  start();
  // Stalling keeps accepted writes in the four slots, so the buffer stays full for the whole run
  // and the bytes do not count as received by the chip.
  chip->setTransmitStalled(true);
  for (std::uint8_t i = 0; i < 4; ++i) {
    p->writeValue({i}, dataOut, CBCharacteristicWriteType::withoutResponse);
  }
  loop.runFor(5s);
  EXPECT_FALSE(p->canSendWriteWithoutResponse());
  EXPECT_EQ(chip->transmitBufferCount(), 4u);
  EXPECT_EQ(recorder->readyReports, 0);
  EXPECT_EQ(chip->counters().bytesReceived, 0u);
  chip->setTransmitStalled(false);
  ASSERT_TRUE(runUntil([&] { return recorder->received.size() == 4; }));
  // The release causes a single change from full to free, hence one report.
  EXPECT_EQ(recorder->readyReports, 1);
}

TEST_F(BridgeChipTest, TheLinkCanBeLostInTheMiddleOfATransfer) {
  start();
  // Data arrives in whole writes: four of 244 bytes make 976, still below the limit, and the fifth
  // crosses it. The checks therefore use ranges and not exactly 1000.
  chip->loseLinkAfterBytes(1000);
  outgoing = pattern(4096);
  pump();
  ASSERT_TRUE(runUntil([&] { return p->state() == CBPeripheralState::disconnected; }));
  EXPECT_EQ(recorder->events.back(), "disconnect BX726-1 error CBErrorDomain 7");
  const auto counters = chip->counters();
  EXPECT_GE(counters.bytesReceived, 1000u);
  EXPECT_LT(counters.bytesReceived, 4096u);
  // Bytes the chip had taken but not yet echoed when the link dropped do not come back.
  EXPECT_LT(recorder->received.size(), counters.bytesReceived);
  EXPECT_FALSE(p->canSendWriteWithoutResponse());
}

TEST_F(BridgeChipTest, RefusedWritesAndLostConfirmationsApplyToTheChip) {
  start();
  chip->setLosesConfirmations(true);
  command({0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03});
  loop.runFor(1s);
  // The reply proves that the frame was applied; just the "written" event is missing.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"value FFF3 8700050001010103"});
  chip->setLosesConfirmations(false);
  chip->setRefusesWrites(true);
  recorder->events.clear();
  // The frame is well formed, with a payload sum of 0, so the refusal is the one reason why flow
  // stays at 1 below. The data write after it has no response and is refused without an event.
  command({0x07, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00});
  p->writeValue({1}, dataOut, CBCharacteristicWriteType::withoutResponse);
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"written FFF3 error CBATTErrorDomain 3"});
  EXPECT_EQ(chip->modemControl().flow, 1);
  EXPECT_EQ(chip->counters().bytesReceived, 0u);
}

TEST_F(BridgeChipTest, AnAlwaysReadyChipTakesAndConfirmsEverythingAtOnce) {
  SimBridgeChip::Settings settings;
  settings.alwaysReady = true;
  start(settings);
  const Duration start = now();
  outgoing = pattern(std::size_t{100} * 244);
  // A hundred writes are made without running the loop, which would overflow the usual four slots.
  // The fixed count of 244 is in range because the total is an exact multiple of it.
  for (std::size_t offset = 0; offset < outgoing.size(); offset += 244) {
    EXPECT_TRUE(p->canSendWriteWithoutResponse());
    p->writeValue(slice(outgoing, offset, 244), dataOut,
                  CBCharacteristicWriteType::withoutResponse);
  }
  p->writeValue({1}, dataOut, CBCharacteristicWriteType::withResponse);
  command({0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03});
  // Two confirmations are due, one for the data byte with response and one for the control frame.
  ASSERT_TRUE(runUntil([&] {
    return recorder->confirmations == 2 && recorder->has("value FFF3 8700050001010103");
  }));
  // No virtual time may pass, although 24400 bytes at 115200 baud would need about 2.1 s. The size
  // checked below includes the one byte sent with response.
  EXPECT_EQ(now(), start);
  EXPECT_EQ(chip->counters().droppedWrites, 0u);
  ASSERT_EQ(recorder->received.size(), outgoing.size() + 1);
  EXPECT_TRUE(std::equal(outgoing.begin(), outgoing.end(), recorder->received.begin()));
}

}  // namespace
}  // namespace platform::testing
