/*
 * Checks the calls made on a connected peripheral: discovery, reads, writes, notifications and
 * signal strength, and what becomes of them when the link is lost. Setup connects to a simulated
 * sensor and clears the events, but leaves discovery to the tests that need it. Requests answer
 * through the recorder after the link latency, so a test issues them, runs the loop, and compares
 * both the events and what the simulated side stored.
 */
#include <gtest/gtest.h>

#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBService.h"
#include "tests/platform/bluetooth/BluetoothTest.h"

namespace platform::testing {
namespace {

CBUUID uuid(const char* text) {
  return CBUUID::UUIDWithString(text);
}

// A peripheral with two services: a readable, notifying sensor and a writable setting.
class PeripheralTest : public BluetoothTest {
 protected:
  // The properties differ on purpose: AA01 takes both kinds of write, AA02 only the kind without
  // response, and 2A19 none, which gives the rejection tests their cases.
  std::shared_ptr<SimPeripheral> sim = std::make_shared<SimPeripheral>(
      "Sensor",
      std::vector<SimService>{
          {uuid("180F"),
           {{uuid("2A19"), CBCharacteristicPropertyRead | CBCharacteristicPropertyNotify, {0x64}}}},
          {uuid("AA00"),
           {{uuid("AA01"),
             CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse,
             {}},
            {uuid("AA02"), CBCharacteristicPropertyWriteWithoutResponse, {}}}}});
  std::shared_ptr<CBPeripheral> p;

  void SetUp() override {
    BluetoothTest::SetUp();
    radio->addPeripheral(sim);
    p = connect(*sim);
    recorder->events.clear();
  }
};

TEST_F(PeripheralTest, DiscoversServicesAndCharacteristicsWithOrWithoutAFilter) {
  // A filter limits what is found, so the service list holds AA00 alone until discoverAll below
  // asks without one.
  p->discoverServices(std::vector{uuid("AA00")});
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 1; }));
  EXPECT_EQ(now(), Duration(50ms + 30ms));  // connection latency, then link latency
  EXPECT_EQ(recorder->events.back(), "services AA00");
  auto setting = p->services().at(0);
  p->discoverCharacteristics(std::vector{uuid("AA02")}, setting);
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 2; }));
  EXPECT_EQ(recorder->events.back(), "characteristics AA00: AA02");

  discoverAll(p);
  // Index 2 follows the two events of the filtered discovery, since the list was not cleared in
  // between.
  EXPECT_EQ(recorder->events.at(2), "services 180F AA00");
  EXPECT_EQ(p->services().at(1), setting);  // found again, same object
  EXPECT_TRUE(recorder->has("characteristics 180F: 2A19"));
  EXPECT_TRUE(recorder->has("characteristics AA00: AA01 AA02"));
  auto level = find(p, "2A19");
  EXPECT_EQ(level->properties(), CBCharacteristicPropertyRead | CBCharacteristicPropertyNotify);
  EXPECT_EQ(level->service(), p->services().at(0));
  EXPECT_EQ(level->service()->peripheral(), p);
  // Properties 0x12 combine read, 0x02, and notify, 0x10. The value is null because discovery does
  // not read it, although the simulated side already holds 0x64.
  EXPECT_EQ(describe(*level),
            "<CBCharacteristic: UUID = 2A19, properties = 0x12, value = (null), notifying = NO>");
  EXPECT_EQ(describe(*p->services().at(0)), "<CBService: UUID = 180F, characteristics = 1>");
}

TEST_F(PeripheralTest, WriteLimitsFollowTheMTU) {
  // A write without response fits in the MTU less three bytes of ATT header: 23 - 3 = 20 and 517 -
  // 3 = 514. The limit with response stays at 512 whatever the MTU is.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {23, 20}, {185, 182}, {247, 244}, {517, 514}};
  for (const auto& [mtu, withoutResponse] : cases) {
    sim->setMTU(mtu);
    EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse),
              withoutResponse);
    EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withResponse), 512u);
  }
}

TEST_F(PeripheralTest, EachWriteWithResponseIsConfirmedOnceAfterTheLinkLatency) {
  discoverAll(p);
  recorder->events.clear();
  auto setting = find(p, "AA01");
  const Duration start = now();
  // The three writes are issued before the loop runs, so they share the same latency: both
  // confirmations are in after 30 ms and not after 60.
  p->writeValue({1}, setting, CBCharacteristicWriteType::withResponse);
  p->writeValue({2}, setting, CBCharacteristicWriteType::withoutResponse);
  p->writeValue({3}, setting, CBCharacteristicWriteType::withResponse);
  EXPECT_TRUE(p->canSendWriteWithoutResponse());
  ASSERT_TRUE(runUntil([&] { return recorder->confirmations == 2; }));
  EXPECT_EQ(now() - start, Duration(30ms));
  // The extra second would reveal a duplicate confirmation, or one for the write without response.
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"written AA01", "written AA01"}));
  const auto writes = sim->receivedWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1].data, ByteData{2});
  EXPECT_EQ(writes[1].type, CBCharacteristicWriteType::withoutResponse);
  // The writes arrive in the order issued, so the last value remains.
  EXPECT_EQ(sim->value(uuid("AA01")), ByteData{3});
}

TEST_F(PeripheralTest, WritesTheCharacteristicDoesNotAllowAreRejected) {
  discoverAll(p);
  recorder->events.clear();
  p->writeValue({1}, find(p, "AA02"), CBCharacteristicWriteType::withResponse);
  // This write asks for no response, so its rejection leaves no event; the empty write list below
  // shows that neither write was stored.
  p->writeValue({2}, find(p, "2A19"), CBCharacteristicWriteType::withoutResponse);
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"written AA02 error CBATTErrorDomain 3"});
  EXPECT_TRUE(sim->receivedWrites().empty());
}

TEST_F(PeripheralTest, ReadsAndNotificationsUpdateTheValue) {
  discoverAll(p);
  recorder->events.clear();
  auto level = find(p, "2A19");
  p->readValueForCharacteristic(level);
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 1; }));
  EXPECT_EQ(recorder->events.back(), "value 2A19 64");
  EXPECT_EQ(level->value(), ByteData{0x64});

  // The return value tells whether a subscriber was there. A value refused here is not kept for
  // later: the next event is the subscription and not 63.
  EXPECT_FALSE(sim->notify(uuid("2A19"), {0x63}));  // not subscribed yet
  p->setNotifyValue(true, level);
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 2; }));
  EXPECT_EQ(recorder->events.back(), "notify 2A19 on");
  EXPECT_TRUE(sim->notify(uuid("2A19"), {0x62}));
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 3; }));
  EXPECT_EQ(recorder->events.back(), "value 2A19 62");

  p->setNotifyValue(false, level);
  p->readValueForCharacteristic(find(p, "AA01"));
  p->setNotifyValue(true, find(p, "AA01"));
  // The three requests are answered in the order made, so indices 3 to 5 can be checked by
  // position. The read error shows an empty value between two spaces, and the refused subscription
  // is reported as off.
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 6; }));
  EXPECT_EQ(recorder->events.at(3), "notify 2A19 off");
  EXPECT_EQ(recorder->events.at(4), "value AA01  error CBATTErrorDomain 2");
  EXPECT_EQ(recorder->events.at(5), "notify AA01 off error CBATTErrorDomain 6");
  // Unsubscribing leaves the last received value in place.
  EXPECT_EQ(level->value(), ByteData{0x62});
}

TEST_F(PeripheralTest, ReadsTheSignalStrength) {
  sim->setRSSI(-48);
  p->readRSSI();
  ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); }));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"rssi -48"});
}

TEST_F(PeripheralTest, SubscriptionsEndWithTheLink) {
  discoverAll(p);
  auto level = find(p, "2A19");
  p->setNotifyValue(true, level);
  ASSERT_TRUE(runUntil([&] { return level->isNotifying(); }));
  sim->loseLink();
  ASSERT_TRUE(runUntil([&] { return p->state() == CBPeripheralState::disconnected; }));
  // Both ends must forget the subscription, so after a new connection a client has to subscribe
  // again.
  EXPECT_FALSE(level->isNotifying());
  EXPECT_FALSE(sim->isNotifying(uuid("2A19")));
  EXPECT_FALSE(p->canSendWriteWithoutResponse());
}

TEST_F(PeripheralTest, NothingArrivesAfterTheDisconnectReport) {
  discoverAll(p);
  recorder->events.clear();
  // The write and the signal reading are still waiting for their answers when the link drops.
  // Those answers are discarded, and the disconnect is the single event.
  p->writeValue({1}, find(p, "AA01"), CBCharacteristicWriteType::withResponse);
  p->readRSSI();
  sim->loseLink();
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"disconnect Sensor error CBErrorDomain 7"});
}

TEST_F(PeripheralTest, RefusedWritesAndLostConfirmations) {
  discoverAll(p);
  recorder->events.clear();
  auto setting = find(p, "AA01");
  sim->setRefusesWrites(true);
  p->writeValue({1}, setting, CBCharacteristicWriteType::withResponse);
  p->writeValue({2}, setting, CBCharacteristicWriteType::withoutResponse);
  loop.runFor(1s);
  // Two writes were refused, but only the one with response has a way to report it.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"written AA01 error CBATTErrorDomain 3"});
  EXPECT_TRUE(sim->receivedWrites().empty());

  sim->setRefusesWrites(false);
  sim->setLosesConfirmations(true);
  p->writeValue({3}, setting, CBCharacteristicWriteType::withResponse);
  loop.runFor(5s);
  // The one confirmation is the earlier error report, which counts as well; the lost one adds
  // nothing even after 5 s.
  EXPECT_EQ(recorder->confirmations, 1);
  // The write itself arrived, so a missing confirmation does not mean that the data was not
  // stored.
  EXPECT_EQ(sim->value(uuid("AA01")), ByteData{3});
}

TEST_F(PeripheralTest, IgnoresCharacteristicsOfAnotherPeripheral) {
  discoverAll(p);
  // Uses the same service and characteristic UUIDs as the sensor, so a lookup by UUID instead of
  // by object would wrongly match.
  auto other = std::make_shared<SimPeripheral>(
      "Other",
      std::vector<SimService>{{uuid("AA00"), {{uuid("AA01"), CBCharacteristicPropertyWrite, {}}}}});
  radio->addPeripheral(other);
  auto q = connect(*other);
  discoverAll(q);
  recorder->events.clear();
  // The write goes through p with an object of q, and it must reach neither device. The null
  // arguments after it are ignored in the same way, without an event.
  p->writeValue({1}, find(q, "AA01"), CBCharacteristicWriteType::withResponse);
  p->writeValue({1}, nullptr, CBCharacteristicWriteType::withResponse);
  p->setNotifyValue(true, nullptr);
  loop.runFor(1s);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_TRUE(sim->receivedWrites().empty());
  EXPECT_TRUE(other->receivedWrites().empty());
}

}  // namespace
}  // namespace platform::testing
