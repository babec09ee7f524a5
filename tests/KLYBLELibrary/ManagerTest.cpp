/*
 * Drives KLYBLEManager through scanning, connecting, notifying, disconnecting and logging against
 * a simulated radio, and checks what reaches the observer, the chip, the log and the console.
 * Fixtures build on each other: one puts a chip on the radio, a second adds a peripheral that
 * never connects and starts the manager, a third moves the clock close to midnight. Reports from
 * the radio come later than the call that causes them, so a test acts, runs the loop until the
 * effect shows, and only then checks. Peripherals have to be on the radio before the manager is
 * asked to find them.
 */
#include <atomic>
#include <cstdio>
#include <ctime>
#include <regex>
#include <thread>

#include "KLYBLELibrary/ConsoleSink.h"
#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBManagerState.h"
#include "tests/KLYBLELibrary/ManagerFixture.h"

namespace kly::test {
namespace {

using platform::ByteData;
using platform::CBManagerState;
using platform::CBUUID;
using platform::NSError;
using platform::SimBridgeChip;
using platform::SimPeripheral;

// Both errors carry code 1001, so the texts are what tells a timeout from a lost link.
const NSError kTimedOut = NSError::make("连接超时", 1001, "连接超时");
const NSError kDisconnected = NSError::make("已断开连接", 1001, "已断开连接");

// The chip is added before the test body runs, so a scan begun by start() can find it. Tests that
// need another peripheral add it themselves.
class ManagerRoadTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    radio->addPeripheral(chip);
  }
  std::shared_ptr<SimBridgeChip> chip = std::make_shared<SimBridgeChip>("BX726-1");
};

TEST_F(ManagerRoadTest, TypicalRoadFromPowerOnToLinkLoss) {
  start();
  EXPECT_TRUE(observer->states.empty()) << "power-on is not reported";
  // This fixture adds one chip, yet two reports are awaited: the scan goes on reporting a
  // peripheral it has already seen.
  ASSERT_TRUE(runUntil([&] { return observer->discovered.size() >= 2; }));
  const auto peripheral = find(*chip);
  EXPECT_EQ(observer->discovered.front(), peripheral);
  EXPECT_EQ(manager->scanOptions(), std::nullopt);

  manager->connect(peripheral);
  ASSERT_TRUE(runUntil([&] { return !observer->connections.empty(); }));
  EXPECT_EQ(observer->connections.front().peripheral, peripheral);
  EXPECT_EQ(observer->connections.front().error, std::nullopt);
  EXPECT_EQ(manager->peripheral(), peripheral);
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);
  EXPECT_FALSE(manager->centralManager()->isScanning());

  // Service discovery, the control write and the two notification switches finish at different
  // moments, so all of them are awaited before the exact checks below.
  ASSERT_TRUE(runUntil([&] {
    return observer->serviceReports == 1 && manager->waitResponse() &&
           chip->isNotifying(SimBridgeChip::dataInUUID()) &&
           chip->isNotifying(SimBridgeChip::controlUUID());
  }));
  EXPECT_EQ(observer->services, std::vector<std::string>{"FFF0"});
  EXPECT_EQ(observer->characteristics, (std::vector<std::string>{"FFF1", "FFF2", "FFF3"}));
  // A write without response spends 3 bytes of the MTU on its ATT header, one for the opcode and
  // two for the handle: an MTU of 247 leaves 244. The 512 below is the longest value an attribute
  // may have.
  EXPECT_EQ(manager->writeWithoutMaxLen(), static_cast<std::int64_t>(chip->mtu() - 3));
  EXPECT_EQ(manager->writeWithMaxLen(), 512);
  const auto writes = chip->receivedWrites();
  // The test itself writes nothing, so this single write on FFF3 is the one the manager sends as
  // part of connecting.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].characteristic, SimBridgeChip::controlUUID());
  EXPECT_EQ(writes[0].data, (ByteData{0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03}));
  EXPECT_EQ(writes[0].type, platform::CBCharacteristicWriteType::withResponse);
  EXPECT_EQ(chip->modemControl().flow, 1);
  EXPECT_TRUE(logHas("通知状态改变：开启"));

  // The link drops from the chip's side, with no disconnect() call. The peripheral is still the
  // manager's current one, so the observer gets the manager's own error and the field is emptied.
  chip->loseLink();
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }));
  EXPECT_EQ(observer->connections[1].peripheral, peripheral);
  EXPECT_EQ(observer->connections[1].error, kDisconnected);
  EXPECT_EQ(manager->peripheral(), nullptr);
}

TEST_F(ManagerRoadTest, AdapterStatesMapToTheErrorTable) {
  start();
  // Only the unsupported state has code 1. The other four share code 2 and differ in their text.
  const std::pair<CBManagerState, NSError> table[] = {
      {CBManagerState::resetting, NSError::make("FFF3", 2, "蓝牙正在重置")},
      {CBManagerState::unsupported, NSError::make("FFF3", 1, "该设备不支持蓝牙")},
      {CBManagerState::unauthorized, NSError::make("FFF3", 2, "蓝牙未授权")},
      {CBManagerState::poweredOff, NSError::make("FFF3", 2, "蓝牙已关闭")},
      {CBManagerState::unknown, NSError::make("FFF3", 2, "蓝牙存在未知问题")},
  };
  // Clearing the list after each state makes the comparison with a one-element vector prove
  // exactly one report per change.
  for (const auto& [state, error] : table) {
    radio->setState(state);
    ASSERT_TRUE(runUntil([&] { return !observer->states.empty(); }));
    EXPECT_EQ(observer->states, std::vector<NSError>{error}) << static_cast<int>(state);
    observer->states.clear();
  }
  // 42 is no CBManagerState, and it ends up with the same error as unknown, the last table row.
  // The handler is called directly, so the report is there without running the loop.
  manager->BLEDidUpdateState(42);
  EXPECT_EQ(observer->states, std::vector<NSError>{table[4].second});

  observer->states.clear();
  // Returning to power-on starts a scan again without a call from the test, and is not reported as
  // a state.
  radio->setState(CBManagerState::poweredOn);
  ASSERT_TRUE(runUntil([&] { return manager->centralManager()->isScanning(); }));
  EXPECT_TRUE(observer->states.empty());
  EXPECT_TRUE(manager->readLog().empty()) << "state changes are not logged";
}

TEST_F(ManagerRoadTest, ASecondScanIsRefusedAndTheFirstKeepsRunning) {
  start();
  const auto options = platform::CBOptions{{"key", true}};
  // start() has already led to a running scan, so this one is refused within the call itself. Its
  // options differ from the stored ones (none), which would reveal a refused scan that still saved
  // them.
  manager->scanBLE(std::vector{CBUUID::UUIDWithString("FFF0")}, options);
  EXPECT_EQ(observer->states, std::vector<NSError>{NSError::make("FFF3", 1, "已经在扫描请先取消")});
  EXPECT_EQ(manager->scanOptions(), std::nullopt) << "the refused scan stores nothing";
  EXPECT_TRUE(manager->centralManager()->isScanning());
  // Counted after the refusal, so any growth during the next second comes from the first scan.
  const auto seen = observer->discovered.size();
  runFor(1);
  EXPECT_GT(observer->discovered.size(), seen);
}

TEST_F(ManagerRoadTest, ScanningWhileConnectedDropsTheLink) {
  start();
  const auto peripheral = connect(*chip);
  // Scanning is on as soon as the call returns, while the report of the dropped link arrives later
  // and has to be awaited.
  manager->startScanBX726X();
  EXPECT_TRUE(manager->centralManager()->isScanning());
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }));
  EXPECT_EQ(observer->connections[1].peripheral, peripheral);
  EXPECT_EQ(observer->connections[1].error, kDisconnected);
  EXPECT_FALSE(chip->isConnected());
}

TEST_F(ManagerRoadTest, ConnectStartsWithAFreshLogAndNeedsAPeripheral) {
  start();
  // At least two lines must exist first: a log of one line afterwards then proves that connect()
  // emptied it, even when given no peripheral.
  ASSERT_TRUE(runUntil([&] { return manager->readLog().size() >= 2; }));
  manager->connect(nullptr);
  auto log = manager->readLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(logHas("没有连接的外设"));
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);

  const auto peripheral = find(*chip);
  // connect() clears the log before it disconnects whatever is current. With nothing connected,
  // that step leaves its one line in the fresh log.
  manager->connect(peripheral);
  log = manager->readLog();
  ASSERT_EQ(log.size(), 1u) << "the implicit disconnect of nothing";
  EXPECT_TRUE(logHas("没有连接的外设"));
  EXPECT_EQ(manager->connectingPeripheral(), peripheral);

  ASSERT_TRUE(runUntil([&] { return manager->peripheral() == peripheral; }));
  // Three seconds go past the two-second connection limit, so a timer left running after the
  // success would have logged by now.
  runFor(3);
  EXPECT_FALSE(logHas("外设连接超时、取消连接"));
}

TEST_F(ManagerRoadTest, TheConsoleGetsTheWriteLimitsAlwaysAndTheLogOnlyWhenDebugging) {
  start();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  connect(*chip);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The two numbers are the limits with and without response, 512 and 244. They appear with
  // debugging off, while the connection message does not.
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("特征通道写长度:512 244\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("连接成功"), std::string::npos) << console;

  manager->setIsDebug(true);
  testing::internal::CaptureStderr();
  // A null peripheral gives this message even though the chip is connected. The console gets the
  // bare text, without the time that log lines carry.
  manager->disconnect(nullptr);
  console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console, "没有连接的外设\n");
  EXPECT_TRUE(logHas("没有连接的外设"));
}

TEST_F(ManagerRoadTest, AConsoleSinkTakesTheLinesUntilItIsTakenAway) {
  std::vector<std::string> lines;
  // The sink keeps a reference to the local vector, so it must be taken away before the test ends.
  // It receives each line without the newline that stderr gets.
  setConsoleSink([&lines](std::string_view line) { lines.emplace_back(line); });
  start();
  manager->setIsDebug(true);
  testing::internal::CaptureStderr();
  manager->disconnect(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(lines, std::vector<std::string>{"没有连接的外设"});

  // An empty sink sends the output back to stderr, and the vector stays at one line.
  setConsoleSink({});
  testing::internal::CaptureStderr();
  manager->disconnect(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "没有连接的外设\n");
  EXPECT_EQ(lines.size(), 1u);
}

class ManagerConnectionTest : public ManagerRoadTest {
 protected:
  void SetUp() override {
    ManagerRoadTest::SetUp();
    // Connecting to this peripheral never completes, which leaves the manager's timeout as the way
    // out of an attempt.
    mute->setNeverConnects(true);
    radio->addPeripheral(mute);
    start();
  }
  std::shared_ptr<SimBridgeChip> mute = std::make_shared<SimBridgeChip>("BX726-mute");
};

TEST_F(ManagerConnectionTest, AnAttemptThatNeverConnectsTimesOutAfterTwoSeconds) {
  const auto peripheral = find(*mute);
  const auto start = now();
  manager->connect(peripheral);
  // Stopping at 1.9 s shows the timer does not fire early; the check against 2.0 s below confirms
  // the lower bound.
  runFor(1.9);
  EXPECT_FALSE(logHas("外设连接超时、取消连接"));
  ASSERT_TRUE(runUntil([&] { return !observer->connections.empty(); }));
  EXPECT_TRUE(logHas("外设连接超时、取消连接"));
  EXPECT_GE(now() - start, platform::seconds(2.0));
  EXPECT_EQ(observer->connections[0].peripheral, peripheral);
  EXPECT_EQ(observer->connections[0].error, kTimedOut);
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);
  EXPECT_EQ(manager->peripheral(), nullptr);
}

TEST_F(ManagerConnectionTest, AConnectionReportForAnEarlierAttemptStillCountsAndStopsBothTimers) {
  // Half a second is long enough for connect(q) to replace p as the pending peripheral, and short
  // enough for p to connect before either two-second timer runs out.
  chip->setConnectionLatency(platform::seconds(0.5));
  const auto p = find(*chip);
  const auto q = find(*mute);
  manager->connect(p);
  manager->connect(q);
  EXPECT_EQ(manager->connectingPeripheral(), q);
  ASSERT_TRUE(runUntil([&] { return manager->peripheral() == p; }));
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);
  // Runs past both two-second limits, so a timer still alive for p or q would show in the log.
  runFor(3);
  EXPECT_FALSE(logHas("外设连接超时、取消连接"));
  ASSERT_EQ(observer->connections.size(), 1u);
  EXPECT_EQ(observer->connections[0].error, std::nullopt);
}

TEST_F(ManagerConnectionTest, ADisconnectionOfAPeripheralInNeitherFieldPassesThePlatformError) {
  const auto p = connect(*chip);
  const auto q = find(*mute);
  // By the time the drop of p is reported, q is the connecting peripheral and the current one is
  // empty. As p matches neither, the platform's error is passed on as it is, instead of being
  // replaced by the manager's own.
  manager->connect(q);  // drops p first
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }));
  EXPECT_EQ(observer->connections[1].peripheral, p);
  EXPECT_EQ(observer->connections[1].error, std::nullopt) << "the platform's own: none";
  EXPECT_EQ(manager->connectingPeripheral(), q);
  EXPECT_EQ(manager->peripheral(), nullptr);

  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 3; }));
  EXPECT_EQ(observer->connections[2].peripheral, q);
  EXPECT_EQ(observer->connections[2].error, kTimedOut);
}

TEST_F(ManagerRoadTest, NotificationsGoOnOnlyWhereTheyCanAndOffAlways) {
  auto other = std::make_shared<SimPeripheral>(
      "other",
      std::vector<platform::SimService>{
          {CBUUID::UUIDWithString("FFF0"),
           {{CBUUID::UUIDWithString("FFF1"), platform::CBCharacteristicPropertyNotify, {}},
            {CBUUID::UUIDWithString("FFF4"), platform::CBCharacteristicPropertyRead, {}}}}});
  radio->addPeripheral(other);
  start();
  const auto peripheral = connect(*other);
  // Connecting switches FFF1 on by itself. Waiting for that line before clearing the log keeps it
  // out of the checks that follow.
  ASSERT_TRUE(runUntil([&] { return logHas("通知状态改变：开启"); }));
  manager->clearLog();

  // FFF4 can only be read, so the request is dropped without a log line. The second of running
  // time gives a wrongly sent request the chance to show up.
  manager->peripheralNotifySetNotifyForChar(peripheral, characteristic(peripheral, "FFF4"));
  runFor(1);
  EXPECT_TRUE(manager->readLog().empty());

  manager->peripheralNotifyCancleNotifyForChar(peripheral, characteristic(peripheral, "FFF1"));
  ASSERT_TRUE(runUntil([&] { return logHas("通知状态改变：关闭"); }));
  EXPECT_FALSE(other->isNotifying(CBUUID::UUIDWithString("FFF1")));
}

TEST_F(ManagerRoadTest, ReportsWithoutTheirPeripheralOrServiceAreIgnored) {
  start();
  const auto peripheral = connect(*chip);
  const auto service = peripheral->services().at(0);
  // Set to false so that a ready report that took effect despite its null peripheral would be
  // noticed.
  manager->setCanSendWrite(false);
  manager->clearLog();
  const auto services = observer->services;
  const auto serviceReports = observer->serviceReports;

  manager->peripheralIsReadyToSendWriteWithoutResponse(nullptr);
  manager->peripheralDidDiscoverServices(nullptr, std::nullopt);
  manager->peripheralDidDiscoverCharacteristicsForServiceError(nullptr, service, std::nullopt);
  manager->peripheralDidDiscoverCharacteristicsForServiceError(peripheral, nullptr, std::nullopt);

  EXPECT_FALSE(manager->canSendWrite());
  EXPECT_EQ(observer->services, services);
  EXPECT_EQ(observer->serviceReports, serviceReports);
  EXPECT_TRUE(manager->readLog().empty());
}

// A clock whose local time starts two seconds before midnight.
std::chrono::system_clock::time_point beforeMidnight() {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 0 is January.
  local.tm_year = 124;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 58;
  // With -1, mktime works out daylight saving itself, so the time is 23:59:58 in whatever zone the
  // test runs.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class ManagerLogTest : public ManagerRoadTest {
 protected:
  // The constructor runs before SetUp, so the clock is already replaced when the fixture sets up
  // the rest.
  ManagerLogTest() { clock = std::make_shared<platform::VirtualClock>(beforeMidnight()); }
};

TEST_F(ManagerLogTest, LinesCarryTheLocalTimeOfDayAColonAndTheMessage) {
  manager = KLYBLEManager::getInstance();
  manager->addLog("first");
  // Three seconds from 23:59:58 cross midnight and give 00:00:01, so the hour must wrap to 00 and
  // keep its leading zeros.
  runFor(3);
  manager->addLog("二");
  const auto early = manager->readLog();
  EXPECT_EQ(early.front(), "23:59:58:first");
  EXPECT_EQ(early.back(), "00:00:01:二");

  manager->setDelegate(observer);
  connect(*chip);
  const std::regex format("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:.+");
  const auto log = manager->readLog();
  EXPECT_GE(log.size(), 5u);
  for (const auto& line : log) {
    EXPECT_TRUE(std::regex_search(line, format)) << line;
  }

  // The given lines replace the whole log and are kept as they are, with no time put in front.
  manager->setLogArray({"a"});
  EXPECT_EQ(manager->logArray(), std::vector<std::string>{"a"});
  manager->clearLog();
  EXPECT_TRUE(manager->readLog().empty());
}

TEST_F(ManagerRoadTest, OneInstanceEvenUnderConcurrentFirstCalls) {
  std::vector<std::shared_ptr<KLYBLEManager>> seen(8);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  for (auto& slot : seen) {
    // Each thread spins until the flag is set, so that the first calls fall close together. Each
    // writes only its own slot of a vector that is never resized, which needs no lock; the slots
    // are read after the joins.
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      slot = KLYBLEManager::getInstance();
    });
  }
  go.store(true);
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& m : seen) {
    EXPECT_EQ(m, seen.front());
  }
  const auto central = seen.front()->centralManager();
  // Calling init() on the existing instance returns that instance and keeps its central manager.
  EXPECT_EQ(seen.front()->init(), seen.front());
  EXPECT_EQ(seen.front()->centralManager(), central) << "init creates nothing twice";
  EXPECT_EQ(KLYBLEManager::getInstance(), seen.front());
  // Checked at compile time: outside code can neither copy the manager nor default-construct a
  // second one.
  static_assert(!std::is_copy_constructible_v<KLYBLEManager>);
  static_assert(!std::is_default_constructible_v<KLYBLEManager>);
}

}  // namespace
}  // namespace kly::test
