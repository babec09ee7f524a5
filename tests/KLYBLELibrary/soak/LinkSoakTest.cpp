#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBManagerState.h"
#include "tests/KLYBLELibrary/ManagerFixture.h"
#include "tests/KLYBLELibrary/soak/CountingBackend.h"
#include "tests/KLYBLELibrary/soak/SoakFigures.h"
#include "tests/support/Environment.h"

namespace kly::test {
namespace {

using platform::ByteData;
using platform::CBManagerState;
using platform::NSError;
using platform::SimBridgeChip;

constexpr unsigned long kSeed = 20240917;
constexpr std::array kFaults = {Fault::linkLoss,      Fault::stall,        Fault::lostConfirmations,
                                Fault::refusedWrites, Fault::adapterOffOn, Fault::connectTimeout,
                                Fault::outOfRange,    Fault::adapterReset, Fault::corruptFrames};
// Every bound of the soak is on virtual time; the longest wait, 5000 polls of 15 ms, is 75 s.
constexpr double kTransferBound = 400;
constexpr double kStepBound = 10;

// "HH:mm:ss:" and a message of whole UTF-8 characters (descriptions may span several lines).
bool isWholeLine(std::string_view line) {
  const auto digit = [&](std::size_t i, char max) { return line[i] >= '0' && line[i] <= max; };
  if (line.size() < 10 || !digit(0, '2') || !digit(1, '9') || line[2] != ':' || !digit(3, '5') ||
      !digit(4, '9') || line[5] != ':' || !digit(6, '5') || !digit(7, '9') || line[8] != ':' ||
      line.substr(0, 2) > "23") {
    return false;
  }
  for (std::size_t i = 9; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + extra >= line.size()) {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += extra + 1;
  }
  return true;
}

// The callbacks of one write call, made on the write worker.
class ChunkReports {
 public:
  explicit ChunkReports(std::size_t chunks) : chunks_(chunks) {}

  static KLYBLEManager::WriteCallBack recorder(const std::shared_ptr<ChunkReports>& reports) {
    return [reports](std::int64_t length) {
      std::lock_guard lock(reports->mutex_);
      reports->lengths_.push_back(length);
    };
  }
  std::size_t chunks() const { return chunks_; }
  std::vector<std::int64_t> lengths() const {
    std::lock_guard lock(mutex_);
    return lengths_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return lengths_.size();
  }

 private:
  const std::size_t chunks_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> lengths_;
};

ByteData randomBytes(std::size_t count, std::mt19937& random) {
  ByteData data(count);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(random());
  return data;
}

// One bridge chip (its UART output sunk), a second that never completes a connection, and the
// stack counting what the manager hands to it.
class LinkSoakTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    backend = std::make_shared<CountingBackend>(radio);
    platform::setDefaultBackend(backend);
    ghost->setNeverConnects(true);
    radio->addPeripheral(chip);
    radio->addPeripheral(ghost);
  }

  static SimBridgeChip::Settings sunkUart() {
    SimBridgeChip::Settings settings;
    settings.loopback = false;
    return settings;
  }

  std::size_t between(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  }
  double uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  }
  Fault pickFault() {
    return between(0, 9) < 3 ? Fault::none : kFaults[between(0, kFaults.size() - 1)];
  }
  void later(double seconds, platform::RunLoop::Task task) {
    loop().schedule(platform::seconds(seconds), std::move(task), &faultTimers_);
  }

  // Scans for the chip with a link size of its own each time, connects to what the scan found
  // and waits until the bridge setup is confirmed.
  void scanAndConnect() {
    static constexpr std::size_t kMtus[] = {23, 103, 104, 185, 247};
    chip->setMTU(kMtus[between(0, std::size(kMtus) - 1)]);
    manager->stopScan();
    const std::size_t seen = observer->discovered.size();
    manager->startScanBX726X();
    ASSERT_TRUE(manager->centralManager()->isScanning());
    std::shared_ptr<platform::CBPeripheral> found;
    ASSERT_TRUE(runUntil(
        [&] {
          for (std::size_t i = seen; i < observer->discovered.size(); ++i) {
            if (observer->discovered[i]->identifier() == chip->identifier()) {
              found = observer->discovered[i];
              return true;
            }
          }
          return false;
        },
        kStepBound))
        << "the scan does not find the chip";
    const std::size_t reports = observer->serviceReports;
    manager->connect(found);
    ASSERT_TRUE(runUntil(
        [&] {
          return manager->peripheral() == found && !found->services().empty() &&
                 observer->serviceReports - reports == found->services().size() &&
                 manager->waitResponse();
        },
        kStepBound))
        << "no connection with a confirmed setup";
    peripheral = found;
    dataOut = characteristic(found, "FFF2");
    ASSERT_TRUE(dataOut);
    figures.limits.insert(manager->writeWithoutMaxLen());
  }

  // Arms the fault for the transfer about to start; returns when it has run its course.
  std::function<bool()> arm(Fault fault, std::size_t size, std::size_t limit) {
    switch (fault) {
      case Fault::none:
        break;
      case Fault::linkLoss:
        chip->loseLinkAfterBytes(between(1, size));
        return [this] { return manager->peripheral() == nullptr; };
      case Fault::stall: {
        // Up to half again the readiness wait: some stalls outlast it, most do not.
        const double wait = 5000 * (limit > 100 ? 0.015 : 0.001);
        auto over = std::make_shared<bool>(false);
        chip->setTransmitStalled(true);
        later(uniform(0.01, 1.5 * wait), [this, over] {
          chip->setTransmitStalled(false);
          *over = true;
        });
        return [over] { return *over; };
      }
      case Fault::lostConfirmations:
        chip->setLosesConfirmations(true);
        break;
      case Fault::refusedWrites:
        chip->setRefusesWrites(true);
        break;
      case Fault::adapterOffOn: {
        const std::size_t offReports = countStates(kPoweredOff);
        auto on = std::make_shared<bool>(false);
        const double off = uniform(0, 2);
        later(off, [this] { radio->setState(CBManagerState::poweredOff); });
        later(off + uniform(0.05, 3), [this, on] {
          radio->setState(CBManagerState::poweredOn);
          *on = true;
        });
        return [this, on, offReports] {
          return *on && countStates(kPoweredOff) > offReports &&
                 manager->centralManager()->state() == CBManagerState::poweredOn;
        };
      }
      case Fault::adapterReset: {
        // Asked after every step of the loop, so the reset strikes as soon as the chip has taken
        // a write with response, before its confirmation can come back.
        const std::size_t taken = chip->counters().writesWithResponse;
        const std::size_t resetReports = countStates(kResetting);
        auto reset = std::make_shared<bool>(false);
        auto on = std::make_shared<bool>(false);
        return [this, taken, resetReports, reset, on] {
          if (!*reset && chip->counters().writesWithResponse > taken) {
            *reset = true;
            radio->setState(CBManagerState::resetting);
            later(uniform(0.05, 3), [this, on] {
              radio->setState(CBManagerState::poweredOn);
              *on = true;
            });
          }
          return *on && countStates(kResetting) > resetReports &&
                 manager->centralManager()->state() == CBManagerState::poweredOn;
        };
      }
      case Fault::corruptFrames: {
        // Before the transfer the app sets the serial port, as a write with response of its own;
        // the chip's answer, and its status packets from then on, come back corrupt.
        chip->setCorruptsFrames(true);
        const std::size_t seen = observer->values.size();
        peripheral->writeValue(CmdUtils::cmdSetSerialBaud(115200, 8, 1, 0),
                               characteristic(peripheral, "FFF3"),
                               platform::CBCharacteristicWriteType::withResponse);
        EXPECT_TRUE(runUntil(
            [&] {
              for (std::size_t i = seen; i < observer->values.size(); ++i) {
                const auto& [uuid, value] = observer->values[i];
                if (uuid == "FFF3" && !value.empty() && value[0] == 0x86) {
                  return true;
                }
              }
              return false;
            },
            kStepBound))
            << "no answer to the serial parameters";
        break;
      }
      case Fault::outOfRange:
        ADD_FAILURE() << "strikes between transfers";
        break;
      case Fault::connectTimeout: {
        const auto target = find(*ghost);
        const std::size_t seen = observer->connections.size();
        later(uniform(0, 2), [this, target] { manager->connect(target); });
        return [this, target, seen] { return timedOutSince(target, seen); };
      }
    }
    return [] { return true; };
  }

  // Whether an attempt to connect to `target` has ended with the timeout report since the
  // observer's `seen`th connection report.
  bool timedOutSince(const std::shared_ptr<platform::CBPeripheral>& target,
                     std::size_t seen) const {
    const NSError timedOut = NSError::make("连接超时", 1001, "连接超时");
    for (std::size_t i = seen; i < observer->connections.size(); ++i) {
      if (observer->connections[i].peripheral == target &&
          observer->connections[i].error == timedOut) {
        return manager->connectingPeripheral() == nullptr;
      }
    }
    return false;
  }

  std::size_t timesHeard(const platform::SimPeripheral& sim) const {
    return static_cast<std::size_t>(
        std::count_if(observer->discovered.begin(), observer->discovered.end(),
                      [&](const auto& p) { return p->identifier() == sim.identifier(); }));
  }

  // Between two transfers the chip leaves range: its link goes, the scan does not hear it, and a
  // connect request made while it stays away longer than the connection timeout times out.
  void leaveRangeAndReturn() {
    SCOPED_TRACE("after transfer " + std::to_string(figures.transfers) + ", " +
                 nameOf(Fault::outOfRange));
    const std::size_t heardBefore = timesHeard(*chip);
    radio->setInRange(chip->identifier(), false);
    ASSERT_TRUE(runUntil([&] { return manager->peripheral() == nullptr; }, kStepBound));
    manager->stopScan();
    manager->startScanBX726X();
    const bool tryConnect = between(0, 1) == 1;
    const double away = tryConnect ? uniform(2.5, 5) : uniform(0.1, 2);
    const auto target = find(*chip);
    const std::size_t seen = observer->connections.size();
    if (tryConnect) {
      manager->connect(target);
    }
    auto heardWhileAway = std::make_shared<std::optional<std::size_t>>();
    later(away, [this, heardBefore, heardWhileAway] {
      *heardWhileAway = timesHeard(*chip) - heardBefore;
      radio->setInRange(chip->identifier(), true);
    });
    ASSERT_TRUE(runUntil(
        [&] { return heardWhileAway->has_value() && (!tryConnect || timedOutSince(target, seen)); },
        kStepBound));
    EXPECT_EQ(**heardWhileAway, 0u) << "the scan reported the chip while it was out of range";
  }

  void clearFaults() {
    chip->setCorruptsFrames(false);
    chip->setTransmitStalled(false);
    chip->setLosesConfirmations(false);
    chip->setRefusesWrites(false);
    chip->loseLinkAfterBytes(0);
  }

  std::size_t countStates(const NSError& state) const {
    return static_cast<std::size_t>(
        std::count(observer->states.begin(), observer->states.end(), state));
  }

  std::size_t dataBytesWritten() const {
    return backend->bytesWritten(chip->identifier(), dataOut->handle());
  }

  // The bytes the chip took on its data channel since its writes were last cleared.
  ByteData received() const {
    ByteData bytes;
    for (const auto& w : chip->receivedWrites()) {
      if (w.characteristic == SimBridgeChip::dataOutUUID()) {
        bytes.insert(bytes.end(), w.data.begin(), w.data.end());
      }
    }
    return bytes;
  }

  // Sends one random block with `fault` injected and checks that every chunk is reported once,
  // that the lengths reported are the bytes handed to the stack, and what reached the chip.
  void runTransfer(Fault fault) {
    SCOPED_TRACE(std::string("transfer ") + std::to_string(figures.transfers) + ", " +
                 nameOf(fault));
    const auto limit = static_cast<std::size_t>(manager->writeWithoutMaxLen());
    ASSERT_GT(limit, 0u);
    const std::size_t threshold = limit >= 100 ? 600 : 2400;
    // These faults need a write with response in the transfer.
    const bool acknowledged = fault == Fault::lostConfirmations || fault == Fault::adapterReset;
    const std::size_t size = acknowledged
                                 ? between(threshold + 2 * limit, threshold + 2 * limit + 2000)
                                 : between(1, fault == Fault::none ? 6000 : 4000);
    const ByteData data = randomBytes(size, random);
    if (fault == Fault::corruptFrames) {
      // What the chip sent before the fault (the setup's answers, the status packet of a buffer
      // that ran empty late) arrives first, with its right checksum.
      runFor(2);
    }
    const auto reports = std::make_shared<ChunkReports>((size + limit - 1) / limit);
    allReports.push_back(reports);
    chip->clearReceivedWrites();
    const std::size_t handedBefore = dataBytesWritten();
    const std::size_t droppedBefore = chip->counters().droppedWrites;
    const std::size_t valuesBefore = observer->values.size();
    manager->clearLog();

    const auto faultOver = arm(fault, size, limit);
    ASSERT_TRUE(manager->writeData(data, peripheral, dataOut, ChunkReports::recorder(reports)));
    ++figures.transfers;
    figures.chunks += reports->chunks();
    // The fault's own check runs after every step of the loop, since some faults strike from it.
    ASSERT_TRUE(runUntil(
        [&] {
          const bool over = faultOver();
          return over && reports->count() >= reports->chunks();
        },
        kTransferBound))
        << reports->count() << " of " << reports->chunks() << " chunks reported";
    if (fault == Fault::adapterReset) {
      EXPECT_FALSE(manager->waitResponse()) << "a confirmation came through the reset";
    }
    clearFaults();
    ASSERT_TRUE(runUntil([&] { return chip->transmitBufferCount() == 0 || !chip->isConnected(); },
                         kStepBound));
    runFor(0.5);  // time for a late or second report to show

    const auto lengths = reports->lengths();
    ASSERT_EQ(lengths.size(), reports->chunks()) << "each chunk is reported exactly once";
    figures.callbacks += lengths.size();
    std::size_t reported = 0;
    bool cut = false;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      if (lengths[k] == 0) {
        cut = true;
        continue;
      }
      EXPECT_FALSE(cut) << "chunk " << k << " went out after a cancelled one";
      EXPECT_EQ(lengths[k], static_cast<std::int64_t>(std::min(limit, size - k * limit))) << k;
      reported += static_cast<std::size_t>(lengths[k]);
    }
    const std::size_t handed = dataBytesWritten() - handedBefore;
    EXPECT_EQ(reported, handed) << "the lengths reported are the bytes handed to the stack";
    const ByteData taken = received();
    ASSERT_LE(taken.size(), size);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), data.begin()))
        << "the chip got the data's first bytes, in order";

    EXPECT_EQ(chip->counters().droppedWrites, droppedBefore)
        << "a write without response found the link's buffer full and was dropped";

    figures.bytesHanded += handed;
    figures.bytesReceived += taken.size();
    switch (fault) {
      case Fault::corruptFrames:
        checkCorruptFramesIgnored(valuesBefore);
        [[fallthrough]];
      case Fault::none:
        EXPECT_EQ(reported, size);
        [[fallthrough]];
      case Fault::stall:
      case Fault::lostConfirmations:
        EXPECT_EQ(taken.size(), handed) << "bytes lost without the link going down";
        break;
      case Fault::refusedWrites:
        EXPECT_TRUE(taken.empty());
        figures.bytesRefused += handed - std::min(handed, taken.size());
        break;
      case Fault::outOfRange:
        break;
      case Fault::linkLoss:
      case Fault::adapterOffOn:
      case Fault::adapterReset:
      case Fault::connectTimeout: {
        ASSERT_LE(taken.size(), handed);
        // What sat in the link's buffer when it went, the one chunk with response beyond it,
        // and at most one chunk written before the worker saw the link was gone.
        const std::size_t lost = handed - taken.size();
        EXPECT_LE(lost, (chip->settings().transmitBufferPackets + 2) * limit);
        figures.bytesLostWithLink += lost;
        break;
      }
    }
    checkLog(fault);
  }

  // Every FFF3 frame since the observer's `seen`th value carries a wrong checksum: it reached
  // the app, which reads nothing from it.
  void checkCorruptFramesIgnored(std::size_t seen) {
    for (std::size_t i = seen; i < observer->values.size(); ++i) {
      const auto& [uuid, value] = observer->values[i];
      if (uuid != "FFF3") {
        continue;
      }
      EXPECT_FALSE(ByteUtils::checkPacketSum(value));
      EXPECT_EQ(ParseUtils::paramsSerialBaud(value).baudRate, 0);
      const auto status = ParseUtils::paramsUptModem(value);
      EXPECT_EQ(status.uptSendFull + status.uptSendEmpty + status.modemChange, 0);
      ++figures.corruptFramesIgnored;
    }
  }

  void checkLog(Fault fault) {
    std::size_t readiness = 0;
    std::size_t confirmation = 0;
    std::size_t bufferStatus = 0;
    for (const auto& line : manager->readLog()) {
      EXPECT_TRUE(isWholeLine(line)) << line;
      const std::string_view message =
          std::string_view(line).substr(std::min<std::size_t>(9, line.size()));
      readiness += message == "等待缓存超时" ? 1 : 0;
      confirmation += message == "等待应答超时" ? 1 : 0;
      bufferStatus += message == "发送缓冲区:满" || message == "发送缓冲区:空" ? 1 : 0;
    }
    if (fault == Fault::corruptFrames) {
      EXPECT_EQ(bufferStatus, 0u) << "a status packet with a wrong checksum was acted on";
    }
    if (fault == Fault::lostConfirmations) {
      EXPECT_EQ(confirmation, 1u) << "the chunk after the unconfirmed one waits and times out";
    }
    if (fault == Fault::none) {
      EXPECT_EQ(readiness + confirmation, 0u);
    }
    figures.readinessTimeouts += readiness;
    figures.confirmationTimeouts += confirmation;
  }

  std::shared_ptr<CountingBackend> backend;
  std::shared_ptr<SimBridgeChip> chip = std::make_shared<SimBridgeChip>("BX726-soak", sunkUart());
  std::shared_ptr<SimBridgeChip> ghost = std::make_shared<SimBridgeChip>("BX726-ghost");
  std::mt19937 random;
  std::shared_ptr<platform::CBPeripheral> peripheral;
  std::shared_ptr<platform::CBCharacteristic> dataOut;
  std::vector<std::shared_ptr<ChunkReports>> allReports;
  SoakFigures figures;
  const char faultTimers_ = 0;  // timer target of the scheduled faults
  const NSError kPoweredOff = NSError::make("FFF3", 2, "蓝牙已关闭");
  const NSError kResetting = NSError::make("FFF3", 2, "蓝牙正在重置");
};

// After every fault the manager scans, connects and sends a block that must arrive whole.
TEST_F(LinkSoakTest, TransfersSurviveRandomFaultsWithEveryChunkReportedOnce) {
  figures.seed = testing_support::numberFromEnvironment("KLY_SOAK_SEED", kSeed);
  const std::size_t transfers =
      testing_support::numberFromEnvironment("KLY_SOAK_TRANSFERS", KLY_SOAK_TRANSFERS);
  std::printf("[soak] seed %lu, %zu transfers (KLY_SOAK_SEED, KLY_SOAK_TRANSFERS)\n", figures.seed,
              transfers);
  std::fflush(stdout);
  random.seed(static_cast<std::mt19937::result_type>(figures.seed));
  start();
  ASSERT_NO_FATAL_FAILURE(scanAndConnect());
  while (figures.transfers < transfers && !HasFailure()) {
    const Fault fault = pickFault();
    if (fault == Fault::outOfRange) {
      ASSERT_NO_FATAL_FAILURE(leaveRangeAndReturn());
    } else {
      ASSERT_NO_FATAL_FAILURE(runTransfer(fault));
    }
    if (fault != Fault::none) {
      ASSERT_NO_FATAL_FAILURE(scanAndConnect()) << "after " << nameOf(fault);
      ASSERT_NO_FATAL_FAILURE(runTransfer(Fault::none)) << "after " << nameOf(fault);
      ++figures.survived[fault];
    }
  }
  runFor(1);
  for (const auto& reports : allReports) {
    EXPECT_EQ(reports->count(), reports->chunks()) << "a chunk reported again later";
  }
  EXPECT_EQ(figures.bytesHanded,
            figures.bytesReceived + figures.bytesLostWithLink + figures.bytesRefused);
  figures.print();
}

}  // namespace
}  // namespace kly::test
