// A flood of notifications on FFF1 at the link's top rate, with the observer attached and every
// value logged: each value reaches the observer once, in order and unchanged, and the log holds
// one line per value up to its cap. KLY_FLOOD_NOTIFICATIONS sets the size (one million, once).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tests/KLYBLELibrary/ManagerFixture.h"
#include "tests/support/Environment.h"

namespace kly::test {
namespace {

using platform::ByteData;
using platform::SimBridgeChip;

constexpr std::size_t kNotifications = 20000;
constexpr std::size_t kLogCap = 1000;
// The link at its fastest: BLE's shortest connection interval, a full MTU in every packet.
constexpr double kInterval = 0.0075;
constexpr std::size_t kMtu = 247;

// Value number `n`: the number in its first eight bytes, then bytes that follow from it.
ByteData valueNumbered(std::uint64_t n, std::size_t size) {
  ByteData value(size);
  for (std::size_t i = 0; i < size; ++i) {
    value[i] = static_cast<std::uint8_t>(i < 8 ? n >> (8 * i) : n * 131 + i);
  }
  return value;
}

// Checks every FFF1 value as it arrives, without keeping it.
class SequenceObserver final : public BLEAssistDelegate {
 public:
  explicit SequenceObserver(std::size_t size) : size_(size) {}

  std::uint64_t received = 0;
  std::uint64_t wrong = 0;  // values lost, repeated, out of order or changed
  std::optional<std::uint64_t> firstWrong;

  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>&) override {
    if (characteristic->UUID() != SimBridgeChip::dataInUUID()) {
      return;
    }
    if (characteristic->value() != valueNumbered(received, size_)) {
      ++wrong;
      firstWrong = firstWrong.value_or(received);
    }
    ++received;
  }

 private:
  const std::size_t size_;
};

class FloodTest : public ManagerTest {
 protected:
  // Sends `packetsPerEvent` notifications at every connection event until `count` are out.
  void sendFrom(std::uint64_t next, std::uint64_t count) {
    const std::size_t perEvent = chip->settings().packetsPerEvent;
    for (std::size_t k = 0; k < perEvent && next < count; ++k, ++next) {
      ASSERT_TRUE(chip->notify(SimBridgeChip::dataInUUID(), valueNumbered(next, kMtu - 3)));
    }
    if (next < count) {
      loop().schedule(platform::seconds(kInterval), [this, next, count] { sendFrom(next, count); });
    }
  }

  std::shared_ptr<SimBridgeChip> chip = std::make_shared<SimBridgeChip>("BX726-flood", [] {
    SimBridgeChip::Settings settings;
    settings.connectionInterval = platform::seconds(kInterval);
    return settings;
  }());
};

TEST_F(FloodTest, EveryValueReachesTheObserverOnceInOrderAndIsLoggedUnderTheCap) {
  const std::uint64_t count =
      testing_support::numberFromEnvironment("KLY_FLOOD_NOTIFICATIONS", kNotifications);
  chip->setMTU(kMtu);
  radio->addPeripheral(chip);
  start();
  const auto peripheral = connect(*chip);
  const auto dataIn = characteristic(peripheral, "FFF1");
  const auto control = characteristic(peripheral, "FFF3");
  ASSERT_TRUE(dataIn && control);
  // The setup is over once both channels notify.
  ASSERT_TRUE(runUntil([&] { return dataIn->isNotifying() && control->isNotifying(); }));
  runFor(1);
  auto sequence = std::make_shared<SequenceObserver>(kMtu - 3);
  manager->setDelegate(sequence);
  manager->logBuffer().setMaxLines(kLogCap);
  const std::uint64_t firstLine = manager->logBuffer().nextSequence();

  const auto began = now();
  sendFrom(0, count);
  ASSERT_TRUE(runUntil([&] { return sequence->received == count; }, 1e6))
      << sequence->received << " of " << count << " values arrived";
  const double seconds = std::chrono::duration<double>(now() - began).count();

  EXPECT_EQ(sequence->wrong, 0u) << "first wrong value: " << sequence->firstWrong.value_or(0);
  // One line per value, the newest kept under the cap.
  EXPECT_EQ(manager->logBuffer().nextSequence() - firstLine, count);
  EXPECT_EQ(manager->logBuffer().size(), std::min<std::size_t>(count, kLogCap));
  EXPECT_NE(manager->readLog().back().find("监听到了数据"), std::string::npos);
  std::printf("[flood] %llu notifications of %zu bytes in %.1f s of link time, none lost\n",
              static_cast<unsigned long long>(count), kMtu - 3, seconds);
}

}  // namespace
}  // namespace kly::test
