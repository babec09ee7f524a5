/*
 * Checks what a central does with adapter states, scans and connections, using two simulated
 * advertisers on one radio. Requests take effect or are ignored at once, while reports reach the
 * delegate later, when the loop runs; many tests check both moments. Setup consumes the first
 * power-on report, so each fixture test starts with the adapter on, an empty event list and the
 * clock still at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBPeripheralManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "tests/platform/bluetooth/BluetoothTest.h"

namespace platform::testing {
namespace {

class CentralManagerTest : public BluetoothTest {
 protected:
  // The two advertisers offer different services, FFF0 and 180D, so service filters can tell them
  // apart.
  std::shared_ptr<SimBridgeChip> chip = std::make_shared<SimBridgeChip>("BX726-1");
  std::shared_ptr<SimPeripheral> heartRate = std::make_shared<SimPeripheral>(
      "HR", std::vector<SimService>{{CBUUID::UUIDWithString("180D"), {}}});

  void SetUp() override {
    // The base setup creates the central, which must exist before its first state report can be
    // awaited below.
    BluetoothTest::SetUp();
    radio->addPeripheral(chip);
    radio->addPeripheral(heartRate);
    ASSERT_TRUE(runUntil([&] { return recorder->has("state 5"); }));
    recorder->events.clear();
  }
};

TEST_F(CentralManagerTest, ReportsTheStateAfterCreationAndOnEveryChangeButNeverInsideTheCall) {
  EXPECT_EQ(central->state(), CBManagerState::poweredOn);
  // The order matters: the first case differs from the current state, and the last returns to
  // poweredOn so that the repeated call after the loop really is no change.
  const std::pair<CBManagerState, const char*> cases[] = {
      {CBManagerState::resetting, "state 1"},    {CBManagerState::unsupported, "state 2"},
      {CBManagerState::unauthorized, "state 3"}, {CBManagerState::poweredOff, "state 4"},
      {CBManagerState::unknown, "state 0"},      {CBManagerState::poweredOn, "state 5"}};
  for (const auto& [state, event] : cases) {
    radio->setState(state);
    // Checked before the loop runs, to show that setState does not call the delegate from inside
    // itself.
    EXPECT_TRUE(recorder->events.empty()) << event;
    ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); })) << event;
    EXPECT_EQ(recorder->events, std::vector<std::string>{event});
    EXPECT_EQ(central->state(), state);
    recorder->events.clear();
  }
  radio->setState(CBManagerState::poweredOn);  // no change, no report
  loop.runFor(1s);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(CentralManagerTest, PeripheralManagerFollowsTheAdapterState) {
  struct Delegate : CBPeripheralManagerDelegate {
    std::vector<CBManagerState> states;
    void peripheralManagerDidUpdateState(CBPeripheralManager& m) override {
      states.push_back(m.state());
    }
  };
  auto delegate = std::make_shared<Delegate>();
  CBPeripheralManager manager(delegate, radio);
  // A new manager knows no state until its first report has been delivered by the loop.
  EXPECT_EQ(manager.state(), CBManagerState::unknown);
  // The adapter is switched off before the first report is delivered, yet the delegate sees
  // poweredOn and then poweredOff. Each report carries the state it was made for, and changes are
  // not merged.
  radio->setState(CBManagerState::poweredOff);
  ASSERT_TRUE(runUntil([&] { return delegate->states.size() == 2; }));
  EXPECT_EQ(delegate->states, (std::vector{CBManagerState::poweredOn, CBManagerState::poweredOff}));
}

TEST_F(CentralManagerTest, ScanReportsEveryAdvertisementOfEveryAdvertiser) {
  heartRate->setAdvertisingInterval(200ms);
  central->scanForPeripheralsWithServices(std::nullopt);
  EXPECT_TRUE(central->isScanning());
  // One second holds 1000 / 100 = 10 advertisements of the chip and 1000 / 200 = 5 of the other,
  // and repeats are reported too.
  loop.runFor(1s);
  EXPECT_EQ(recorder->count("discover BX726-1 -60"), 10u);  // every 100 ms
  EXPECT_EQ(recorder->count("discover HR -60"), 5u);
  central->stopScan();
  EXPECT_FALSE(central->isScanning());
  // Counted after stopScan, so that the further second proves no more reports arrive.
  const auto seen = recorder->events.size();
  loop.runFor(1s);
  EXPECT_EQ(recorder->events.size(), seen);
}

TEST_F(CentralManagerTest, ScanWithServicesReportsOnlyTheirAdvertisers) {
  central->scanForPeripheralsWithServices(std::vector{CBUUID::UUIDWithString("FFF0")});
  loop.runFor(500ms);
  EXPECT_EQ(recorder->count("discover BX726-1 -60"), 5u);
  EXPECT_EQ(recorder->count("discover HR -60"), 0u);
  ASSERT_TRUE(recorder->lastDiscovered);
  EXPECT_EQ(recorder->lastDiscovered->identifier(), chip->identifier());

  // The new scan replaces the filter of the first. An empty list differs from nullopt, which
  // reports everyone, so the total stays at the five events already recorded.
  central->scanForPeripheralsWithServices(std::vector<CBUUID>{});
  loop.runFor(500ms);
  EXPECT_EQ(recorder->events.size(), 5u);  // an empty list matches no advertiser
}

TEST_F(CentralManagerTest, DiscoveryCarriesTheAdvertisementAndTheSameObjectEachTime) {
  chip->setRSSI(-71);
  // Keeps the advertisement data, then forwards to the recorder so its counts, events and last
  // peripheral stay up to date.
  struct Delegate : BluetoothRecorder {
    AdvertisementData advertisement;
    void centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(
        CBCentralManager& c, const std::shared_ptr<CBPeripheral>& p, const AdvertisementData& a,
        int rssi) override {
      advertisement = a;
      BluetoothRecorder::centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(c, p, a, rssi);
    }
  };
  auto delegate = std::make_shared<Delegate>();
  CBCentralManager other(delegate, std::nullopt, radio);
  // A scan is ignored unless the adapter is on, so this second central must first hear its own
  // state.
  ASSERT_TRUE(runUntil([&] { return other.state() == CBManagerState::poweredOn; }));
  other.scanForPeripheralsWithServices(std::vector{CBUUID::UUIDWithString("FFF0")});
  ASSERT_TRUE(runUntil([&] { return delegate->discoveries == 1; }));
  auto first = delegate->lastDiscovered;
  ASSERT_TRUE(runUntil([&] { return delegate->discoveries == 2; }));
  // Compares pointers: a second discovery yields the same object, so state and delegates set on it
  // are kept.
  EXPECT_EQ(delegate->lastDiscovered, first);
  EXPECT_EQ(delegate->events.back(), "discover BX726-1 -71");
  EXPECT_EQ(std::get<std::string>(delegate->advertisement.at(CBAdvertisementDataLocalNameKey)),
            "BX726-1");
  EXPECT_EQ(
      std::get<std::vector<CBUUID>>(delegate->advertisement.at(CBAdvertisementDataServiceUUIDsKey)),
      std::vector{CBUUID::UUIDWithString("FFF0")});
  // An identifier that is not known is left out of the result and takes no empty slot.
  EXPECT_EQ(other.retrievePeripheralsWithIdentifiers({"unknown", chip->identifier()}),
            std::vector{first});
  EXPECT_FALSE(central->isScanning());  // scans belong to their central
}

TEST_F(CentralManagerTest, IdentifiersAreFoundByTheirUuidValueWhateverTheirText) {
  // The object found by the original text serves as the reference; the accepted spellings below
  // must return this same object and not just an equal one.
  const auto expected = central->retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
  const std::string upper = chip->identifier();
  std::string lower = upper;
  std::transform(upper.begin(), upper.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  std::string bare = upper;
  std::erase(bare, '-');

  // Accepted are hyphenated or bare digits, either of them in braces, and a URN prefix in either
  // case before the hyphenated form.
  const std::string found[] = {upper,
                               lower,
                               "{" + lower + "}",
                               bare,
                               "{" + bare + "}",
                               "URN:UUID:" + upper,
                               "urn:uuid:" + lower};
  for (const auto& text : found) {
    EXPECT_EQ(central->retrievePeripheralsWithIdentifiers({text}), std::vector{expected}) << text;
  }
  // Some of these keep the right length on purpose: one ends in a digit that is not hexadecimal,
  // another has its first hyphen moved to the end. The last is well formed but belongs to no
  // peripheral on this radio.
  const std::string refused[] = {"",
                                 "unknown",
                                 upper + " ",
                                 " " + upper,
                                 upper.substr(0, 35) + "G",
                                 upper.substr(0, 8) + upper.substr(9) + "-",
                                 "{" + upper,
                                 "urn:uuid:" + bare,
                                 "urn:uuid:{" + upper + "}",
                                 "00000000-0000-4000-8000-000000000000"};
  for (const auto& text : refused) {
    EXPECT_TRUE(central->retrievePeripheralsWithIdentifiers({text}).empty()) << text;
  }
  // Each text counts on its own, in the order asked.
  EXPECT_EQ(
      central->retrievePeripheralsWithIdentifiers({lower, "unknown", heartRate->identifier()}),
      (std::vector{expected,
                   central->retrievePeripheralsWithIdentifiers({heartRate->identifier()}).at(0)}));
}

TEST_F(CentralManagerTest, ScanIsIgnoredWhileTheAdapterIsOff) {
  radio->setState(CBManagerState::poweredOff);
  central->scanForPeripheralsWithServices(std::nullopt);
  // The scan is already refused here, before the loop has delivered the "state 4" report: the
  // adapter's state counts from the setState call.
  EXPECT_FALSE(central->isScanning());
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, std::vector<std::string>{"state 4"});
}

TEST_F(CentralManagerTest, ConnectsAfterTheLatencyAndStopsAdvertisingWhileConnected) {
  chip->setConnectionLatency(300ms);
  auto p = central->retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
  // The scan runs throughout, so the missing reports of the chip below come from its connection
  // and not from an idle central.
  central->scanForPeripheralsWithServices(std::nullopt);
  central->connectPeripheral(p);
  EXPECT_EQ(p->state(), CBPeripheralState::connecting);
  ASSERT_TRUE(runUntil([&] { return recorder->has("connect BX726-1"); }));
  // This equality holds because setup consumes no virtual time, leaving exactly the connection
  // latency.
  EXPECT_EQ(now(), Duration(300ms));
  EXPECT_EQ(p->state(), CBPeripheralState::connected);
  EXPECT_TRUE(chip->isConnected());
  EXPECT_EQ(describe(*p), "<CBPeripheral: name = BX726-1, identifier = " + chip->identifier() +
                              ", state = connected>");
  recorder->events.clear();
  loop.runFor(1s);
  // The other advertiser is still heard during the same second, which shows that the scan itself
  // goes on.
  EXPECT_EQ(recorder->count("discover BX726-1 -60"), 0u);
  EXPECT_GE(recorder->count("discover HR -60"), 10u);

  central->cancelPeripheralConnection(p);
  ASSERT_TRUE(runUntil([&] { return recorder->has("disconnect BX726-1"); }));
  EXPECT_EQ(p->state(), CBPeripheralState::disconnected);
  EXPECT_FALSE(chip->isConnected());
}

TEST_F(CentralManagerTest, AnAttemptThatNeverConnectsEndsWhenCancelled) {
  chip->setNeverConnects(true);
  auto p = central->retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
  central->connectPeripheral(p);
  // An attempt has no timeout of its own; it stays in connecting until it succeeds or is
  // cancelled.
  loop.runFor(2s);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(p->state(), CBPeripheralState::connecting);
  central->cancelPeripheralConnection(p);
  // Cancelling reports later, through the loop, and without an error because the disconnect was
  // asked for.
  EXPECT_TRUE(recorder->events.empty());
  ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); }));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"disconnect BX726-1"});
  EXPECT_EQ(p->state(), CBPeripheralState::disconnected);
}

TEST_F(CentralManagerTest, ARefusedAttemptReportsAFailure) {
  chip->setRefusesConnections(true);
  auto p = central->retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
  central->connectPeripheral(p);
  ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); }));
  // An attempt that is turned down ends in the failure callback and not in a disconnect, since no
  // link existed.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"fail BX726-1 error CBErrorDomain 10"});
  EXPECT_EQ(p->state(), CBPeripheralState::disconnected);
}

TEST_F(CentralManagerTest, LinkLossReportsADisconnectWithAnError) {
  auto p = connect(*chip);
  chip->loseLink();
  // The first of the two events is the connect report from the helper.
  ASSERT_TRUE(runUntil([&] { return recorder->events.size() == 2; }));
  EXPECT_EQ(recorder->events.back(), "disconnect BX726-1 error CBErrorDomain 7");
  EXPECT_EQ(p->state(), CBPeripheralState::disconnected);
  // The peripheral can be connected again.
  central->connectPeripheral(p);
  ASSERT_TRUE(runUntil([&] { return recorder->count("connect BX726-1") == 2; }));
}

TEST_F(CentralManagerTest, APeripheralOutOfRangeIsNotHeardLosesItsLinkAndIsReachedOnItsReturn) {
  auto p = connect(*chip);
  central->scanForPeripheralsWithServices(std::nullopt);
  recorder->events.clear();
  // Leaving the range breaks the existing link with the same error as a lost link.
  radio->setInRange(chip->identifier(), false);
  ASSERT_TRUE(runUntil([&] { return recorder->has("disconnect BX726-1 error CBErrorDomain 7"); }));

  // Neither heard nor reached: the request waits as long as the peripheral stays away.
  central->connectPeripheral(p);
  loop.runFor(3s);
  EXPECT_EQ(recorder->count("discover BX726-1 -60"), 0u);
  // Three seconds allow about 30 advertisements at 100 ms; the lower bound leaves room for timing.
  EXPECT_GE(recorder->count("discover HR -60"), 25u);
  EXPECT_EQ(p->state(), CBPeripheralState::connecting);

  const Duration back = now();
  radio->setInRange(chip->identifier(), true);
  ASSERT_TRUE(runUntil([&] { return p->state() == CBPeripheralState::connected; }));
  // The waiting request starts over when the peripheral returns, so the full connection latency
  // counts from that moment.
  EXPECT_EQ(now() - back, chip->connectionLatency());
  central->cancelPeripheralConnection(p);
  ASSERT_TRUE(runUntil([&] { return recorder->count("disconnect BX726-1") == 1; }));
  loop.runFor(1s);
  // Advertising resumes once the link is closed; ten reports would fit in this second, and five
  // are enough as proof.
  EXPECT_GE(recorder->count("discover BX726-1 -60"), 5u) << "advertising again";
}

TEST_F(CentralManagerTest, SwitchingTheAdapterOffEndsLinksAttemptsAndScans) {
  auto p = connect(*chip);
  // Keeps the second connection pending, so that the switch-off meets one live link, one open
  // attempt and one scan.
  heartRate->setNeverConnects(true);
  auto pending = central->retrievePeripheralsWithIdentifiers({heartRate->identifier()}).at(0);
  central->connectPeripheral(pending);
  central->scanForPeripheralsWithServices(std::nullopt);
  recorder->events.clear();

  radio->setState(CBManagerState::poweredOff);
  ASSERT_TRUE(runUntil([&] { return recorder->has("state 4"); }));
  // Both the link and the attempt are closed before the state is reported, so a delegate that
  // hears "state 4" has already had its disconnects.
  EXPECT_EQ(recorder->events,
            (std::vector<std::string>{"disconnect BX726-1 error CBErrorDomain 7",
                                      "disconnect HR error CBErrorDomain 7", "state 4"}));
  EXPECT_FALSE(central->isScanning());
  EXPECT_FALSE(chip->isConnected());
  // With the adapter off the request is dropped and not queued: a new call is made after power
  // returns.
  central->connectPeripheral(p);
  EXPECT_EQ(p->state(), CBPeripheralState::disconnected);

  radio->setState(CBManagerState::poweredOn);
  ASSERT_TRUE(runUntil([&] { return recorder->has("state 5"); }));
  central->connectPeripheral(p);
  ASSERT_TRUE(runUntil([&] { return p->state() == CBPeripheralState::connected; }));
}

TEST_F(CentralManagerTest, IgnoresPeripheralsOfOtherCentralsAndNull) {
  auto strangerDelegate = std::make_shared<BluetoothRecorder>();
  CBCentralManager stranger(strangerDelegate, std::nullopt, radio);
  // The object stands for the same chip, but it belongs to the other central. Ownership is decided
  // by the object and not by its identifier.
  auto foreign = stranger.retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
  central->connectPeripheral(foreign);
  central->connectPeripheral(nullptr);
  central->cancelPeripheralConnection(nullptr);
  loop.runFor(1s);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(foreign->state(), CBPeripheralState::disconnected);
}

TEST_F(CentralManagerTest, ADestroyedCentralHearsNothingAndFreesItsLinks) {
  connect(*chip);
  central->scanForPeripheralsWithServices(std::nullopt);
  // A copy of the whole list, so a changed event would be noticed as well as an added one.
  const auto seen = recorder->events;
  central.reset();
  // The link is freed by the destructor itself, before the loop runs again. The run that follows
  // would deliver any report or scan result still waiting.
  EXPECT_FALSE(chip->isConnected());
  loop.runFor(1s);
  EXPECT_EQ(recorder->events, seen);
}

// A plain TEST without the fixture, since the constructor must throw before any radio is involved.
TEST(CentralManagerBackend, RejectsANullBackend) {
  EXPECT_THROW(CBCentralManager(std::weak_ptr<CBCentralManagerDelegate>(), std::nullopt, nullptr),
               std::invalid_argument);
}

}  // namespace
}  // namespace platform::testing
