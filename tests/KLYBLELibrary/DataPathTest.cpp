/*
 * Tests how the manager moves bytes to and from simulated peripherals: cutting writes into chunks,
 * waiting for buffer room and confirmations, and reporting through callbacks, events, the observer
 * and the log. A typical test adds peripherals to the radio, starts the manager, connects, writes,
 * and then runs the main loop until the callbacks or the chip's record of writes reach the
 * expected state. Chunks are written on a worker thread while the test's thread runs the loop, so
 * the callback and event logs guard their contents with a mutex. Timing checks compare virtual
 * times, which advance as the loop runs.
 */
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <variant>

#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "tests/KLYBLELibrary/CallbackLog.h"
#include "tests/KLYBLELibrary/ManagerFixture.h"

namespace kly::test {
namespace {

using platform::ByteData;
using platform::CBCharacteristicWriteType;
using platform::CBUUID;
using platform::Duration;
using platform::SimBridgeChip;
using platform::SimPeripheral;
using platform::SimService;

// The fixed seed gives the same bytes on each run, and their irregular pattern makes a lost,
// repeated or swapped chunk show up in a comparison.
ByteData bytes(std::size_t count, unsigned seed = 1) {
  ByteData data(count);
  std::mt19937 random(seed);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(random());
  return data;
}

// Writes the chip took on its data channel.
std::vector<SimPeripheral::ReceivedWrite> dataWrites(const SimPeripheral& chip) {
  std::vector<SimPeripheral::ReceivedWrite> result;
  // Writes on other channels, such as the modem-line command sent at setup, are left out, so the
  // result can be compared with the chunks alone.
  for (auto& w : chip.receivedWrites())
    if (w.characteristic == SimBridgeChip::dataOutUUID())
      result.push_back(std::move(w));
  return result;
}

class DataPathTest : public ManagerTest {
 protected:
  // A bridge chip with MTU - 3 = `limit` bytes per write without response.
  std::shared_ptr<SimBridgeChip> addChip(std::size_t limit, SimBridgeChip::Settings settings = {}) {
    auto chip = std::make_shared<SimBridgeChip>("BX726-1", settings);
    // A write spends 3 bytes of the MTU on its opcode and attribute handle, so a limit of 20 needs
    // an MTU of 23.
    chip->setMTU(limit + 3);
    radio->addPeripheral(chip);
    return chip;
  }
  // For tests about chunk sizes, confirmations or queueing, where waiting for buffer room would
  // disturb the counts and timings.
  static SimBridgeChip::Settings alwaysReady() {
    SimBridgeChip::Settings settings;
    settings.alwaysReady = true;
    return settings;
  }

  // Built on the fixture's clock, so the time of the last callback can be subtracted from a start
  // time taken with now().
  CallbackLog callbacks{clock};
};

// With a limit of 20, 45 bytes become chunks of 20, 20 and 5. The callback gets the length of its
// own chunk, not a running total.
TEST_F(DataPathTest, ChunksOfTheLinkLimitReachTheCallbackInOrderFromTheWorker) {
  auto chip = addChip(20);
  start();
  const auto peripheral = connect(*chip);
  const auto data = bytes(45);
  ASSERT_TRUE(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  // Read before the loop runs again: the whole length is counted when the write is accepted, not
  // as its chunks go out.
  EXPECT_EQ(manager->sendLength(), 45);
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 3; }));
  EXPECT_EQ(callbacks.lengths(), (std::vector<std::int64_t>{20, 20, 5}));
  EXPECT_FALSE(callbacks.anyOnMainThread());
  // A callback tells that the worker handed a chunk over, not that the chip has it, so the chip's
  // side gets a wait of its own.
  ASSERT_TRUE(runUntil([&] { return dataWrites(*chip).size() == 3; }));
  ByteData received;
  for (const auto& w : dataWrites(*chip)) {
    EXPECT_EQ(w.type, CBCharacteristicWriteType::withoutResponse);
    received.insert(received.end(), w.data.begin(), w.data.end());
  }
  EXPECT_EQ(received, data);
  // No chunk went with response, so the count still holds all 45 bytes.
  EXPECT_EQ(manager->writeCount(), 45);
}

// A chunk may have to go with response, so the smaller of the two limits sets the size for all of
// them: 2000 bytes become three chunks of 512, which is 1536, and a last one of 464.
TEST_F(DataPathTest, ChunksNeverExceedTheLimitOfAWriteWithResponse) {
  // A large link: 597 bytes per write without response, but 512 with response.
  auto chip = addChip(597, alwaysReady());
  start();
  const auto peripheral = connect(*chip);
  ASSERT_EQ(manager->writeWithoutMaxLen(), 597);
  ASSERT_EQ(manager->writeWithMaxLen(), 512);
  const auto data = bytes(2000);
  ASSERT_TRUE(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 4; }));
  EXPECT_EQ(callbacks.lengths(), (std::vector<std::int64_t>{512, 512, 512, 464}));
  ByteData received;
  for (const auto& w : dataWrites(*chip)) {
    EXPECT_LE(w.data.size(), 512u);
    received.insert(received.end(), w.data.begin(), w.data.end());
  }
  EXPECT_EQ(received, data);
}

// The chunk that brings the byte count to the threshold goes with response, and the next one
// waits for its confirmation: here it never comes, so that chunk times out after 5000 polls of
// the pause the link size chooses.
TEST_F(DataPathTest, TheThresholdChunkGoesWithResponseAndTheNextWaitsForItsConfirmation) {
  // One link size: the bytes per chunk, which chunk goes with response, the length of one polling
  // pause in seconds, and how many further pauses the writes themselves add.
  struct Case {
    std::size_t limit;
    std::size_t ackChunk;  // 1-based
    double pause;
    int sleepsAfterWrites;
  };
  // The threshold depends on the link size: it is reached at 20 * 120 = 2400 bytes, 100 * 6 = 600
  // bytes and 244 * 3 = 732 bytes. On the largest link the worker also pauses after each of its
  // three writes.
  const Case cases[] = {{20, 120, 0.001, 0}, {100, 6, 0.001, 0}, {244, 3, 0.015, 3}};
  auto chips = std::vector<std::shared_ptr<SimBridgeChip>>{};
  for (const auto& c : cases)
    chips.push_back(addChip(c.limit, alwaysReady()));
  start();
  std::size_t callbacksBefore = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.limit);
    const auto peripheral = connect(*chips[i]);
    // Switched on after connecting, so the command sent at setup is still confirmed. Without that
    // confirmation the first chunk would already time out.
    chips[i]->setLosesConfirmations(true);
    manager->setCanSendWrite(false);  // the first chunk polls readiness once
    // Starts the byte count at zero, so that ackChunk is counted from this write.
    manager->setWriteCount(0);

    const auto start = now();
    // One chunk more than ackChunk: the extra one is the chunk left waiting for the confirmation.
    ASSERT_TRUE(manager->writeData(bytes(c.limit * (c.ackChunk + 1)), peripheral,
                                   characteristic(peripheral, "FFF2"), callbacks.callback()));
    // The limit is in virtual seconds and must exceed the longest case, about 75 seconds.
    ASSERT_TRUE(
        runUntil([&] { return callbacks.size() == callbacksBefore + c.ackChunk + 1; }, 100));
    // The log keeps growing over the cases, so the next one counts from here.
    callbacksBefore = callbacks.size();

    const auto writes = dataWrites(*chips[i]);
    // The chunk after the threshold chunk got a callback but must not have reached the chip.
    ASSERT_EQ(writes.size(), c.ackChunk);
    for (std::size_t k = 0; k + 1 < writes.size(); ++k)
      EXPECT_EQ(writes[k].type, CBCharacteristicWriteType::withoutResponse) << k;
    EXPECT_EQ(writes.back().type, CBCharacteristicWriteType::withResponse);
    const auto lengths = callbacks.lengths();
    EXPECT_EQ(lengths.back(), 0) << "the timed-out chunk was not written";
    EXPECT_EQ(lengths[lengths.size() - 2], static_cast<std::int64_t>(c.limit));
    EXPECT_TRUE(logHas("等待应答超时"));
    // The count is back at zero after the timeout, although limit * ackChunk bytes went out.
    EXPECT_EQ(manager->writeCount(), 0);

    // One readiness poll, the pauses after writes and 5000 confirmation polls: 0.001 * 5001 =
    // 5.001 seconds for a limit of 20, and 0.015 * 5004 = 75.06 seconds for 244.
    const Duration expected = platform::seconds(c.pause * (1 + c.sleepsAfterWrites + 5000));
    // The tolerance of 2 ms is well below the 15 ms pause, so one pause too many or too few on the
    // largest link fails the check.
    EXPECT_NEAR(std::chrono::duration<double>(callbacks.last() - start).count(),
                std::chrono::duration<double>(expected).count(), 0.002);
  }
}

// The queue length is checked before a write is split, not after: at 10 operations a write of five
// chunks is still taken and brings the queue to 15, and the next write is refused whatever its
// size.
TEST_F(DataPathTest, TenQueuedOperationsTakeOneMoreWriteOfAnySizeElevenRefuseIt) {
  auto chip = addChip(244, alwaysReady());
  start();
  const auto peripheral = connect(*chip);
  const auto fff2 = characteristic(peripheral, "FFF2");
  // The loop does not run, so virtual time stands still and the first chunk stays queued.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(manager->writeData(ByteData(10, static_cast<std::uint8_t>(i)), peripheral, fff2,
                                   callbacks.callback()));
  EXPECT_EQ(manager->writeQueue()->operationCount(), 10u);
  // 244 * 5 = 1220 bytes make five operations at this limit.
  ASSERT_TRUE(
      manager->writeData(bytes(std::size_t{244} * 5), peripheral, fff2, callbacks.callback()));
  // The fill byte 0xEE marks the refused write, as the small writes above use 0 to 9, so its bytes
  // could be recognised at the chip.
  EXPECT_FALSE(manager->writeData(ByteData(10, 0xEE), peripheral, fff2, callbacks.callback()));
  // The refused write adds nothing: 100 + 1220 = 1320.
  EXPECT_EQ(manager->sendLength(), 10 * 10 + 244 * 5);

  // Ten small writes with one callback each, and five for the large one.
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 15; }));
  // Gives a stray callback or write from the refused call time to appear before the totals are
  // checked.
  runFor(1);
  EXPECT_EQ(callbacks.size(), 15u);
  std::size_t written = 0;
  for (const auto& w : dataWrites(*chip)) {
    written += w.data.size();
    EXPECT_NE(w.data, ByteData(10, 0xEE));
  }
  EXPECT_EQ(written, 10u * 10 + 244 * 5);
}

TEST_F(DataPathTest, WithoutAnyConfirmedWriteTheFirstChunkTimesOutAndEveryChunkReportsNothing) {
  // A bridge without the status channel: no modem-line command, so no write was ever confirmed.
  auto bare = std::make_shared<SimPeripheral>(
      "BX726-bare",
      std::vector<SimService>{
          {CBUUID::UUIDWithString("FFF0"),
           {{CBUUID::UUIDWithString("FFF1"), platform::CBCharacteristicPropertyNotify, {}},
            {CBUUID::UUIDWithString("FFF2"),
             platform::CBCharacteristicPropertyWrite |
                 platform::CBCharacteristicPropertyWriteWithoutResponse,
             {}}}}});
  // Gives a limit of 20 bytes, so 45 bytes make the three chunks awaited below.
  bare->setMTU(23);
  radio->addPeripheral(bare);
  start();
  const auto peripheral = connect(*bare);
  // The premise of the test: no confirmation has been recorded, so the first chunk has one to wait
  // for.
  ASSERT_FALSE(manager->waitResponse());
  const auto start = now();
  ASSERT_TRUE(manager->writeData(bytes(45), peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 3; }, 100));
  EXPECT_EQ(callbacks.lengths(), (std::vector<std::int64_t>{0, 0, 0}));
  EXPECT_TRUE(logHas("等待应答超时"));
  EXPECT_TRUE(dataWrites(*bare).empty());
  // One readiness poll and 5000 confirmation polls of 1 ms make 5.001 seconds. The last callback
  // comes at that same time, so the second and third chunks are cancelled without a wait of their
  // own.
  EXPECT_NEAR(std::chrono::duration<double>(callbacks.last() - start).count(), 5.001, 0.002);
  // Cancelled operations leave the queue as well, so they do not count against later writes.
  EXPECT_EQ(manager->writeQueue()->operationCount(), 0u);
}

TEST_F(DataPathTest, APeripheralThatNeverGetsReadyTimesOutTheReadinessWait) {
  SimBridgeChip::Settings settings;
  // Room for a single packet, so the setup command alone is enough to fill the buffer.
  settings.transmitBufferPackets = 1;
  auto chip = addChip(20, settings);
  chip->setTransmitStalled(true);  // the modem-line command fills the buffer for good
  start();
  auto peripheral = find(*chip);
  manager->connect(peripheral);
  // Waits for the command to sit in the buffer instead of for the end of setup, since the stalled
  // chip does not send it on.
  ASSERT_TRUE(runUntil([&] { return chip->transmitBufferCount() == 1; }));
  ASSERT_FALSE(peripheral->canSendWriteWithoutResponse());

  ASSERT_TRUE(manager->writeData(bytes(45), peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 3; }, 100));
  EXPECT_EQ(callbacks.lengths(), (std::vector<std::int64_t>{0, 0, 0}));
  // The two log lines tell the two waits apart: the readiness wait ran out, and the chunks
  // cancelled after it add no confirmation timeout.
  EXPECT_TRUE(logHas("等待缓存超时"));
  EXPECT_FALSE(logHas("等待应答超时"));
  EXPECT_FALSE(manager->canSendWrite());
}

// The readiness report is handled on the main thread while the worker writes, so the flag it
// stores can say ready just after the worker's last write filled the buffer. A chunk then waits
// for room rather than being dropped by the full buffer.
TEST_F(DataPathTest, AStaleReadyFlagDoesNotSendAChunkIntoAFullBuffer) {
  // No alwaysReady here, as the test needs a buffer that can really fill up.
  auto chip = addChip(20);
  start();
  const auto peripheral = connect(*chip);
  const auto fff2 = characteristic(peripheral, "FFF2");
  chip->setTransmitStalled(true);
  const auto settings = chip->settings();
  // Fills the buffer directly through the peripheral, past the manager, so none of these packets
  // is counted or reported as a chunk.
  for (std::size_t i = 0; i < settings.transmitBufferPackets; ++i)
    peripheral->writeValue(ByteData(20, 0xAA), fff2, CBCharacteristicWriteType::withoutResponse);
  ASSERT_FALSE(peripheral->canSendWriteWithoutResponse());
  // Recreates the stale state by hand: the manager's flag says ready while the peripheral, checked
  // just above, says it is not.
  manager->setCanSendWrite(true);

  const auto data = bytes(45);
  ASSERT_TRUE(manager->writeData(data, peripheral, fff2, callbacks.callback()));
  // Keeps the buffer full while the worker handles the first chunk, so a chunk sent on the flag
  // alone would be dropped and counted below.
  runFor(0.2);
  chip->setTransmitStalled(false);
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 3; }));
  // The last chunks may still be in the buffer when their callbacks have come, so the chip's
  // record is read after it has drained.
  ASSERT_TRUE(runUntil([&] { return chip->transmitBufferCount() == 0; }));
  EXPECT_EQ(callbacks.lengths(), (std::vector<std::int64_t>{20, 20, 5}));
  EXPECT_EQ(chip->counters().droppedWrites, 0u);
  const auto writes = dataWrites(*chip);
  ByteData received;
  // Skips the 0xAA packets that filled the buffer; what follows must be the 45 bytes in order.
  for (std::size_t i = settings.transmitBufferPackets; i < writes.size(); ++i)
    received.insert(received.end(), writes[i].data.begin(), writes[i].data.end());
  EXPECT_EQ(received, data);
}

TEST_F(DataPathTest, BufferStatusOnTheStatusChannelSetsTheSendFlagAndNowhereElse) {
  auto chip = addChip(244);
  start();
  connect(*chip);
  // The fifth byte is the status, 0x04 for a full send buffer and 0x01 for an empty one. The
  // packet badSum differs from full in its last byte alone, and reply in its first byte alone;
  // neither may be applied.
  const ByteData full{0x88, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04};
  const ByteData empty{0x88, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01};
  const ByteData badSum{0x88, 0x00, 0x04, 0x00, 0x04, 0x00, 0x05};
  const ByteData reply{0x86, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04};
  struct Step {
    const CBUUID& channel;
    ByteData value;
    bool sendFull;
    const char* line;
  };
  // The order matters, as each step starts from the flag the one before left. An empty packet on
  // the data channel arrives while the flag is set, and a full one there and badSum while it is
  // clear, so applying any of them would flip it.
  const Step steps[] = {
      {SimBridgeChip::controlUUID(), full, true, "发送缓冲区:满"},
      {SimBridgeChip::dataInUUID(), empty, true, nullptr},
      {SimBridgeChip::controlUUID(), reply, true, nullptr},
      {SimBridgeChip::controlUUID(), empty, false, "发送缓冲区:空"},
      {SimBridgeChip::dataInUUID(), full, false, nullptr},
      {SimBridgeChip::controlUUID(), badSum, false, nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.channel.UUIDString() + " " + std::to_string(step.value[4]));
    // Cleared for each step, so that the line count below belongs to one packet.
    manager->clearLog();
    const auto seen = observer->values.size();
    ASSERT_TRUE(chip->notify(step.channel, step.value));
    ASSERT_TRUE(runUntil([&] { return observer->values.size() == seen + 1; }));
    EXPECT_EQ(observer->values.back(), std::make_pair(step.channel.UUIDString(), step.value));
    EXPECT_EQ(manager->sendCallBack(), step.sendFull);
    const auto log = manager->readLog();
    // Each value is logged as received, and a second line appears when a status is applied. This
    // also catches the reply packet, which would leave the flag as it is even if it were applied.
    ASSERT_EQ(log.size(), step.line ? 2u : 1u);
    EXPECT_NE(log[0].find("监听到了数据："), std::string::npos);
    if (step.line) {
      // The first 9 characters are the prefix the log puts before a message.
      EXPECT_EQ(log[1].substr(9), step.line);
    }
  }
}

TEST_F(DataPathTest, AReceivedValueIsLoggedWholeAndMirroredToTheConsoleWhenDebugging) {
  auto chip = addChip(100);
  start();
  const auto peripheral = connect(*chip);
  manager->clearLog();
  manager->setIsDebug(true);
  ByteData value(30);
  // Counting bytes from 0x00 to 0x1d show which part the description keeps: the first 16 and the
  // last 8, with the 6 between them replaced by dots.
  std::iota(value.begin(), value.end(), std::uint8_t{0});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(chip->notify(SimBridgeChip::dataInUUID(), value));
  ASSERT_TRUE(runUntil([&] { return !observer->values.empty(); }));
  // Output still held in the stdio buffer would be missing from the captured text.
  std::fflush(stdout);
  const std::string console = testing::internal::GetCapturedStdout();
  manager->setIsDebug(false);

  const std::string message =
      "监听到了数据：<CBPeripheral: name = BX726-1, identifier = " + peripheral->identifier() +
      ", state = connected>， 特征：<CBCharacteristic: UUID = FFF1, "
      "properties = 0x10, value = {length = 30, bytes = "
      "0x000102030405060708090a0b0c0d0e0f ... 161718191a1b1c1d}, "
      "notifying = YES>， error：(null)";
  const auto log = manager->readLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(9), message);
  // The console gets the same message without the log's prefix, ended by a newline.
  EXPECT_EQ(console, message + "\n");
}

TEST_F(DataPathTest, ReadsAndSignalStrengthReachTheirReceivers) {
  auto other = std::make_shared<SimPeripheral>(
      "other",
      std::vector<SimService>{
          {CBUUID::UUIDWithString("180A"),
           {{CBUUID::UUIDWithString("2A29"), platform::CBCharacteristicPropertyRead, {0x4B, 0x4C}},
            {CBUUID::UUIDWithString("2A24"), platform::CBCharacteristicPropertyNotify, {0x01}}}}});
  radio->addPeripheral(other);
  start();
  const auto peripheral = connect(*other);

  manager->readData(peripheral, characteristic(peripheral, "2A24"));  // not readable
  manager->readData(peripheral, characteristic(peripheral, "2A29"));
  ASSERT_TRUE(runUntil([&] { return !observer->values.empty(); }));
  // The characteristic 2A24 holds a value too, so a read that went through in spite of its
  // properties would show up as a second report in this time.
  runFor(1);
  ASSERT_EQ(observer->values.size(), 1u);
  EXPECT_EQ(observer->values[0], std::make_pair(std::string("2A29"), ByteData{0x4B, 0x4C}));

  // The first reading is the strength before setRSSI and the second the new one, so the repeated
  // call must measure again rather than repeat the old value.
  std::vector<int> strengths;
  manager->readRSSI(peripheral, [&](int rssi) { strengths.push_back(rssi); });
  ASSERT_TRUE(runUntil([&] { return strengths.size() == 1; }));
  other->setRSSI(-71);
  manager->readRSSI(peripheral);  // keeps the earlier callback
  ASSERT_TRUE(runUntil([&] { return strengths.size() == 2; }));
  EXPECT_EQ(strengths, (std::vector<int>{-60, -71}));
}

// Outside the chip family the bytes go whole in one write, of the kind the characteristic
// allows (with response first), and no callback is made.
TEST_F(DataPathTest, OtherPeripheralsGetOnePlainWrite) {
  using namespace platform;
  // A peripheral by name, service and write properties, and the kind of write expected; no value
  // means the write is refused.
  struct Case {
    const char* name = nullptr;
    const char* service = nullptr;
    CBCharacteristicProperties properties{};
    std::optional<CBCharacteristicWriteType> written;
  };
  // The last row has a name of the chip family but not the service FFF0, so the name alone does
  // not make it a bridge.
  const Case cases[] = {
      {"Other", "FFF0",
       CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse,
       CBCharacteristicWriteType::withResponse},
      {"Other", "FFF0", CBCharacteristicPropertyWriteWithoutResponse,
       CBCharacteristicWriteType::withoutResponse},
      {"Other", "FFF0", CBCharacteristicPropertyRead, std::nullopt},
      {"BX726-no-bridge-service", "FFE0",
       CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse,
       CBCharacteristicWriteType::withResponse},
  };
  std::vector<std::shared_ptr<SimPeripheral>> sims;
  for (const auto& c : cases) {
    sims.push_back(std::make_shared<SimPeripheral>(
        c.name, std::vector<SimService>{{CBUUID::UUIDWithString(c.service),
                                         {{CBUUID::UUIDWithString("FFF2"), c.properties, {}}}}}));
    sims.back()->setMTU(23);
    radio->addPeripheral(sims.back());
  }
  start();
  // With an MTU of 23 a bridge chip would get these 100 bytes as five chunks; here they must
  // arrive as one write.
  const auto data = bytes(100);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto peripheral = connect(*sims[i]);
    EXPECT_EQ(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()),
              cases[i].written.has_value());
    runFor(1);
    const auto writes = sims[i]->receivedWrites();
    ASSERT_EQ(writes.size(), cases[i].written ? 1u : 0u);
    if (cases[i].written) {
      EXPECT_EQ(writes[0].type, *cases[i].written);
      EXPECT_EQ(writes[0].data, data);
    }
  }
  // A callback was passed in every case, so zero shows that the plain write does not use it.
  EXPECT_EQ(callbacks.size(), 0u);
}

TEST_F(DataPathTest, RefusedWritesSaySoAndCallNothing) {
  auto chip = addChip(20);
  start();
  const auto peripheral = connect(*chip);
  const auto fff2 = characteristic(peripheral, "FFF2");
  // The refusal messages are compared through the console, which the manager writes to when
  // debugging.
  manager->setIsDebug(true);
  struct Case {
    std::function<bool()> write;
    std::string console;
  };
  // Empty data is refused without a message, unlike a missing peripheral or characteristic. The
  // bx726xWrite rows enter below writeData, so they show that it checks its arguments itself.
  const Case cases[] = {
      {[&] { return manager->writeData(bytes(10), nullptr, fff2, callbacks.callback()); },
       "写时未获度外设对象\n"},
      {[&] { return manager->writeData({}, peripheral, fff2, callbacks.callback()); }, ""},
      {[&] { return manager->bx726xWrite(bytes(10), peripheral, nullptr, callbacks.callback()); },
       "写时未获取特征对象\n"},
      {[&] { return manager->bx726xWrite(bytes(10), nullptr, fff2, callbacks.callback()); },
       "写时未获度外设对象\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.write());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
  }
  // A limit of zero leaves no chunk size to split by, so a write that is otherwise valid is
  // refused.
  manager->setWriteWithoutMaxLen(0);
  EXPECT_FALSE(manager->writeData(bytes(10), peripheral, fff2, callbacks.callback()));
  // Time for the worker to act, had one of the refused writes been queued after all.
  runFor(1);
  EXPECT_EQ(callbacks.size(), 0u);
  EXPECT_EQ(manager->sendLength(), 0);
  EXPECT_TRUE(dataWrites(*chip).empty());
}

// Through the chip's real transmit buffer and UART: a small link fills the buffer at once, so
// the worker must wait for readiness before every chunk that would not fit.
TEST_F(DataPathTest, SixtyFourKiBThroughTheChipInLoopbackComeBackByteForByte) {
  for (const std::size_t limit : {244u, 20u}) {
    SCOPED_TRACE(limit);
    auto chip = addChip(limit);
    // Started in the first round and kept for the second, so the second chip joins a radio that is
    // already running.
    if (!manager) {
      start();
    }
    const auto peripheral = connect(*chip);
    // The echo is summed over all recorded values, so those of the round before have to go first.
    observer->values.clear();
    const auto data = bytes(std::size_t{64} * 1024, 7);
    // The callbacks of both rounds share one log, so this round's part begins here.
    const std::size_t before = callbacks.size();
    ASSERT_TRUE(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                   callbacks.callback()));
    const auto echoed = [&] {
      std::size_t n = 0;
      for (const auto& [uuid, value] : observer->values)
        if (uuid == "FFF1")
          n += value.size();
      return n;
    };
    // Accepts a surplus so that repeated bytes end the wait and then fail the exact comparison
    // below.
    ASSERT_TRUE(runUntil([&] { return echoed() >= data.size(); }, 600));
    ByteData back;
    for (const auto& [uuid, value] : observer->values)
      if (uuid == "FFF1")
        back.insert(back.end(), value.begin(), value.end());
    EXPECT_EQ(back, data);
    // Rounded up for the partial last chunk: 65536 bytes make 269 chunks of up to 244, the last of
    // 144, or 3277 chunks of up to 20, the last of 16.
    const std::size_t chunks = (data.size() + limit - 1) / limit;
    ASSERT_TRUE(runUntil([&] { return callbacks.size() == before + chunks; }));
    const auto lengths = callbacks.lengths();
    EXPECT_EQ(std::accumulate(lengths.begin() + static_cast<std::ptrdiff_t>(before), lengths.end(),
                              std::int64_t{0}),
              static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(chip->counters().droppedWrites, 0u);
    EXPECT_FALSE(logHas("等待应答超时"));
    EXPECT_FALSE(logHas("等待缓存超时"));
  }
}

// The manager's events with the thread and the write callbacks already called at each.
class EventLog {
 public:
  // The callback count at the moment of the event gives its order relative to the chunk reports,
  // which come through a separate channel.
  struct Seen {
    KLYBLEEvent event;
    bool onMainThread;
    std::size_t callbacksBefore;
  };

  // The recorded events are shared with the installed callback, so they live as long as the
  // manager keeps it, even after this object is gone.
  EventLog(KLYBLEManager& manager, const CallbackLog& callbacks) {
    manager.setEventCallBack([state = state_, &callbacks](const KLYBLEEvent& event) {
      const std::lock_guard lock(state->mutex);
      // Takes the callback log's lock while holding this one. The reverse order does not occur, as
      // a write callback locks its own log alone.
      state->seen.push_back({event, platform::RunLoop::main().isLoopThread(), callbacks.size()});
    });
  }
  // Returns copies made under the lock, so the caller can go through them while further events
  // arrive.
  template <class Event>
  std::vector<Seen> of() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<Seen> result;
    for (const auto& s : state_->seen)
      if (std::holds_alternative<Event>(s.event))
        result.push_back(s);
    return result;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<Seen> seen;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Expects a list taken with of<KLYBLEWriteConfirmed>(), since std::get throws on another kind of
// event. An empty entry stands for a confirmation without a byte count.
std::vector<std::optional<std::uint64_t>> acknowledged(const std::vector<EventLog::Seen>& seen) {
  std::vector<std::optional<std::uint64_t>> result;
  result.reserve(seen.size());
  for (const auto& s : seen)
    result.push_back(std::get<KLYBLEWriteConfirmed>(s.event).acknowledgedBytes);
  return result;
}

TEST_F(DataPathTest, ConfirmationEventsSayHowFarTheChipAcknowledgedThePathSinceConnecting) {
  auto chip = addChip(20);
  start();
  // Installed before connecting, so that the confirmation of the setup command is recorded too.
  const EventLog events(*manager, callbacks);
  auto peripheral = connect(*chip);
  auto fff2 = characteristic(peripheral, "FFF2");
  // The modem-line command's confirmation is the manager's, not the path's.
  ASSERT_EQ(acknowledged(events.of<KLYBLEWriteConfirmed>()),
            (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
  EXPECT_EQ(
      std::get<KLYBLEWriteConfirmed>(events.of<KLYBLEWriteConfirmed>()[0].event).characteristic,
      SimBridgeChip::controlUUID());

  // 130 chunks: the 120th goes with response; then one more, forced with response.
  ASSERT_TRUE(
      manager->writeData(bytes(std::size_t{20} * 130), peripheral, fff2, callbacks.callback()));
  // All chunks are reported before the count is changed below, so the worker is no longer adding
  // to it.
  ASSERT_TRUE(runUntil([&] { return callbacks.size() == 130; }, 100));
  // A count far above any threshold used here makes the next chunk go with response, however small
  // it is.
  manager->setWriteCount(std::int64_t{1} << 40);
  ASSERT_TRUE(manager->writeData(bytes(20), peripheral, fff2, callbacks.callback()));
  ASSERT_TRUE(runUntil([&] { return events.of<KLYBLEWriteConfirmed>().size() == 3; }, 100));
  // The 120th chunk confirms 120 * 20 = 2400 bytes. The forced one confirms 2600 + 20 = 2620, so
  // the ten chunks sent without response in between are included.
  EXPECT_EQ(acknowledged(events.of<KLYBLEWriteConfirmed>()),
            (std::vector<std::optional<std::uint64_t>>{std::nullopt, 2400, 2620}));
  for (const auto& seen : events.of<KLYBLEWriteConfirmed>()) {
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_FALSE(std::get<KLYBLEWriteConfirmed>(seen.event).error);
  }

  // A new connection counts from its start.
  manager->disconnect(peripheral);
  ASSERT_TRUE(runUntil([&] { return manager->peripheral() == nullptr; }));
  peripheral = connect(*chip);
  fff2 = characteristic(peripheral, "FFF2");
  manager->setWriteCount(std::int64_t{1} << 40);
  ASSERT_TRUE(manager->writeData(bytes(20), peripheral, fff2, callbacks.callback()));
  // The three events of the first connection, the new setup command and this chunk make five.
  ASSERT_TRUE(runUntil([&] { return events.of<KLYBLEWriteConfirmed>().size() == 5; }, 100));
  // Counted from the new connection: 20, not 2640.
  EXPECT_EQ(acknowledged(events.of<KLYBLEWriteConfirmed>()).back(), 20u);
}

TEST_F(DataPathTest, TimeoutEventsComeFromTheWorkerBeforeTheCancelledChunksReport) {
  // Both cases hold back the second chunk after the first went out with response, and differ in
  // which of the two waits runs out.
  struct Case {
    bool stalled;  // the buffer never drains, so it never becomes writable
    KLYBLETimeout::Kind kind;
  };
  const Case cases[] = {{true, KLYBLETimeout::Kind::readiness},
                        {false, KLYBLETimeout::Kind::confirmation}};
  SimBridgeChip::Settings settings;
  // With room for one packet, the first chunk fills the buffer, so a stalled chip leaves the
  // second without room.
  settings.transmitBufferPackets = 1;
  std::vector<std::shared_ptr<SimBridgeChip>> chips;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    chips.push_back(addChip(20, settings));
  start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.stalled);
    // A new log for each case, so the counts recorded with its events start at zero.
    CallbackLog chunkCallbacks{clock};
    const EventLog events(*manager, chunkCallbacks);
    const auto peripheral = connect(*chips[i]);
    // Both faults are set after connecting, so that the setup command still gets through and is
    // confirmed.
    chips[i]->setTransmitStalled(c.stalled);
    chips[i]->setLosesConfirmations(true);
    manager->setWriteCount(std::int64_t{1} << 40);  // the first chunk goes with response
    ASSERT_TRUE(manager->writeData(bytes(45), peripheral, characteristic(peripheral, "FFF2"),
                                   chunkCallbacks.callback()));
    ASSERT_TRUE(runUntil([&] { return chunkCallbacks.size() == 3; }, 100));
    const auto timeouts = events.of<KLYBLETimeout>();
    // One event for two cancelled chunks: the third is cancelled along with the second and does
    // not time out by itself.
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(std::get<KLYBLETimeout>(timeouts[0].event).kind, c.kind);
    EXPECT_FALSE(timeouts[0].onMainThread);
    // The chunk that went out reported before; the two cancelled ones after.
    EXPECT_EQ(timeouts[0].callbacksBefore, 1u);
    // The 45 bytes split into 20, 20 and 5; the first was written, and the cancelled two report
    // zero.
    EXPECT_EQ(chunkCallbacks.lengths(), (std::vector<std::int64_t>{20, 0, 0}));
  }
}

TEST_F(DataPathTest, RefusedWritesAndAppliedStatusPacketsAreEvents) {
  auto chip = addChip(20);
  start();
  const EventLog events(*manager, callbacks);
  const auto peripheral = connect(*chip);
  const auto fff2 = characteristic(peripheral, "FFF2");
  using Reason = KLYBLEWriteRefused::Reason;
  struct Case {
    std::function<bool()> write;
    Reason reason;
  };
  // The row that sets the limit to zero has to stay last, because the limit is not restored
  // afterwards.
  const Case cases[] = {
      {[&] { return manager->writeData(bytes(10), nullptr, fff2); }, Reason::noPeripheral},
      {[&] { return manager->writeData({}, peripheral, fff2); }, Reason::noData},
      {[&] { return manager->bx726xWrite(bytes(10), peripheral, nullptr); },
       Reason::noCharacteristic},
      {[&] {
         manager->setWriteWithoutMaxLen(0);
         return manager->writeData(bytes(10), peripheral, fff2);
       },
       Reason::noWriteLimit},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.write());
    // Read without running the loop, so the event must have been raised within the refused call
    // itself.
    const auto refused = events.of<KLYBLEWriteRefused>();
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(std::get<KLYBLEWriteRefused>(refused.back().event).reason, c.reason);
  }
  // One event per refusal: writeData and the method below it do not both report the same one.
  EXPECT_EQ(events.of<KLYBLEWriteRefused>().size(), std::size(cases));

  const ByteData full{0x88, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04};
  const ByteData reply{0x86, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04};
  // Counted first, because status packets applied during setup may already be in the log.
  const auto before = events.of<KLYBLEStatusApplied>().size();
  ASSERT_TRUE(chip->notify(SimBridgeChip::controlUUID(), reply));
  ASSERT_TRUE(chip->notify(SimBridgeChip::controlUUID(), full));
  ASSERT_TRUE(runUntil([&] { return events.of<KLYBLEStatusApplied>().size() == before + 1; }));
  const auto seen = events.of<KLYBLEStatusApplied>().back();
  const auto& applied = std::get<KLYBLEStatusApplied>(seen.event);
  EXPECT_TRUE(applied.sendBufferFull);
  EXPECT_EQ(applied.status.uptSendFull, 1);
  EXPECT_TRUE(seen.onMainThread);
}

}  // namespace
}  // namespace kly::test
