// The byte-stream engine on virtual time, through the tool's own session to a bridge chip on the
// simulated radio.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/kly/ChipSessionTest.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/StreamEvents.h"
#include "tools/kly/stream/ByteSink.h"
#include "tools/kly/stream/ByteSource.h"
#include "tools/kly/stream/ByteStream.h"

namespace kly::tool {
namespace {

// Bytes that become readable only when `release` is called, as from a socket or a terminal
// another thread reads; the stream learns of them through its wake().
class HeldSource final : public ByteSource {
 public:
  explicit HeldSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void release() { released_ = true; }
  Read read(std::span<std::uint8_t> buffer) override {
    if (!released_) {
      return {};
    }
    const std::size_t count = std::min(buffer.size(), bytes_.size() - offset_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), count, buffer.begin());
    offset_ += count;
    return {count, offset_ == bytes_.size()};
  }
  std::string name() const override { return "held bytes"; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  bool released_ = false;
};

// A sink that runs `onCheck` the first time the stream looks at it: the moment, between the
// stream's read of its source and its wait, when another thread's news can land.
class CheckedSink final : public ByteSink {
 public:
  mutable std::function<void()> onCheck;
  void write(std::span<const std::uint8_t> bytes) override { received += bytes.size(); }
  std::size_t backlog() const override { return 0; }
  std::size_t limit() const override { return 1024; }
  void setWake(std::function<void()> /*wake*/) override {}
  void check() const override {
    if (onCheck) {
      std::exchange(onCheck, nullptr)();
    }
  }
  std::uint64_t received = 0;
};

using ByteStreamTest = ChipSessionTest;

// A wake that comes while the stream is between reading its source and waiting is not lost:
// the stream goes on at once instead of sleeping until some later report or deadline.
TEST_F(ByteStreamTest, AWakeDuringAStepIsNotLost) {
  HeldSource source(std::vector<std::uint8_t>(4096, 0x5A));
  CheckedSink sink;
  ByteStream stream(*session, source, {});
  stream.setSink(&sink);
  sink.onCheck = [&] {
    source.release();
    stream.wake();
  };
  // Were the wake lost, nothing else would come: the stream would wait for ever.
  loop().schedule(platform::seconds(60), [this] { interrupt.request(SIGTERM); });
  const auto start = now();
  try {
    stream.run();
  } catch (const ToolFailure& failure) {
    FAIL() << failure.message() << " after " << std::chrono::duration<double>(now() - start).count()
           << " s";
  }
  EXPECT_EQ(stream.counts().acknowledged, 4096u);
  EXPECT_LT(now() - start, platform::seconds(5));
}

// Records when the stream says it has stalled.
class StallRecorder final : public StreamEvents {
 public:
  explicit StallRecorder(std::function<platform::Duration()> now) : now_(std::move(now)) {}
  void stalled(const std::string& what, double /*seconds*/) override {
    stalls.emplace_back(now_(), what);
  }
  std::vector<std::pair<platform::Duration, std::string>> stalls;

 private:
  std::function<platform::Duration()> now_;
};

// A chip whose transmit buffer stops draining holds every chunk: the stream says it has stalled
// within seconds, long before the manager gives up on the chip's readiness and the stream ends.
TEST_F(ByteStreamTest, AStallIsToldLongBeforeTheStreamGivesUp) {
  HeldSource source(std::vector<std::uint8_t>(std::size_t{64} * 1024, 0x5A));
  source.release();
  CheckedSink sink;
  StallRecorder events([this] { return now(); });
  session->setEvents(&events);
  ByteStream stream(*session, source, {});
  stream.setSink(&sink);
  chip->setTransmitStalled(true);
  const auto start = now();
  EXPECT_THROW(stream.run(), ToolFailure);
  session->setEvents(nullptr);
  ASSERT_EQ(events.stalls.size(), 1u);
  EXPECT_LT(events.stalls[0].first - start, platform::seconds(10));
  EXPECT_EQ(events.stalls[0].second, "the manager to report its chunks");
  EXPECT_GT(now() - events.stalls[0].first, platform::seconds(30)) << "told long before the end";
}

}  // namespace
}  // namespace kly::tool
