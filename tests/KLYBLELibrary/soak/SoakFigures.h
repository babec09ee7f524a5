#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace kly::test {

// The faults the soak injects, one per faulted transfer.
enum class Fault {
  none,
  linkLoss,           // the chip drops the link after some bytes of the transfer
  stall,              // the chip's transmit buffer stops draining for a while
  lostConfirmations,  // writes with response are taken but never confirmed
  refusedWrites,      // every write of the transfer is rejected
  adapterOffOn,       // the adapter is switched off mid-transfer, then on again
  connectTimeout,     // mid-transfer the app connects to a peripheral that never answers
  outOfRange,         // between two transfers the chip leaves range, then comes back
  adapterReset,       // the adapter resets while a write with response is outstanding
  corruptFrames,      // the chip answers a control frame, and sends its status, with bad sums
};

inline const char* nameOf(Fault fault) {
  switch (fault) {
    case Fault::none:
      return "none";
    case Fault::linkLoss:
      return "link loss mid-transfer";
    case Fault::stall:
      return "stalled transmit buffer";
    case Fault::lostConfirmations:
      return "lost confirmations";
    case Fault::refusedWrites:
      return "refused writes";
    case Fault::adapterOffOn:
      return "adapter off and on";
    case Fault::connectTimeout:
      return "connect timeout";
    case Fault::outOfRange:
      return "gone from the scan";
    case Fault::adapterReset:
      return "adapter reset mid-write";
    case Fault::corruptFrames:
      return "bad frame checksums";
  }
  return "?";
}

// What the soak went through, printed at its end for the record.
struct SoakFigures {
  unsigned long seed = 0;
  std::size_t transfers = 0;
  std::size_t chunks = 0;
  std::size_t callbacks = 0;  // write callbacks made, each chunk's exactly once
  std::map<Fault, std::size_t> survived;
  std::set<std::int64_t> limits;
  std::size_t bytesHanded = 0;    // reported to the callbacks, and given to the stack
  std::size_t bytesReceived = 0;  // taken by the chip on its data channel
  std::size_t bytesLostWithLink = 0;
  std::size_t bytesRefused = 0;
  std::size_t readinessTimeouts = 0;
  std::size_t confirmationTimeouts = 0;
  std::size_t corruptFramesIgnored = 0;  // bad-sum FFF3 frames passed on and not acted on

  void print() const {
    std::size_t faults = 0;
    for (const auto& [fault, count] : survived) {
      faults += count;
    }
    std::string limitText;
    for (const auto limit : limits) {
      if (!limitText.empty()) {
        limitText += '/';
      }
      limitText += std::to_string(limit);
    }
    std::printf(
        "[soak] seed %lu: %zu transfers, %zu chunks, %zu callbacks, %zu faults survived, write "
        "limits %s\n",
        seed, transfers, chunks, callbacks, faults, limitText.c_str());
    for (const auto& [fault, count] : survived) {
      std::printf("[soak]   %-24s %zu\n", nameOf(fault), count);
    }
    std::printf(
        "[soak] bytes: %zu handed to the stack and reported, %zu received by the chip, "
        "%zu lost with the link, %zu refused\n",
        bytesHanded, bytesReceived, bytesLostWithLink, bytesRefused);
    std::printf("[soak] timeouts: %zu waiting for the buffer, %zu waiting for a confirmation\n",
                readinessTimeouts, confirmationTimeouts);
    std::printf("[soak] FFF3 frames with a bad checksum passed on and ignored: %zu\n",
                corruptFramesIgnored);
  }
};

}  // namespace kly::test
