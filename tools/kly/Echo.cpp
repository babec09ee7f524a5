#include "tools/kly/Echo.h"

#include <algorithm>

#include "tools/kly/BridgeSession.h"

namespace kly::tool {

namespace {

// The UART side drains after the last confirmation; stop when it has been quiet this long.
constexpr auto quietDeadline = platform::seconds(1.5);

}  // namespace

EchoResult awaitEcho(BridgeSession& session, std::span<const std::uint8_t> sent) {
  while (session.received().size() < sent.size()) {
    const auto before = session.received().size();
    if (!session.waitFor([&] { return session.received().size() != before; }, quietDeadline)) {
      break;
    }
  }
  const auto& received = session.received();
  EchoResult result;
  result.received = received.size();
  const auto [mismatch, _] = std::ranges::mismatch(sent, received);
  const auto common = static_cast<std::uint64_t>(mismatch - sent.begin());
  if (received.size() != sent.size() || common != sent.size()) {
    result.firstDifference = common;
  }
  return result;
}

}  // namespace kly::tool
