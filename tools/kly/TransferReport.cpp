/*
 * Lays out a transfer's result as aligned text lines, with a line on the echo when one was
 * checked.
 */
#include "tools/kly/TransferReport.h"

#include "tools/kly/Quantities.h"

namespace kly::tool {

std::string transferSummary(const TransferResult& result, const std::optional<EchoResult>& echo) {
  // The rate counts confirmed bytes: 9000 in 2.5 seconds give 3600, and a zero time gives 0.0.
  const double rate =
      result.seconds > 0 ? static_cast<double>(result.confirmed) / result.seconds : 0.0;
  std::string text;
  text += "sent        " + std::to_string(result.handedOver) + " bytes (" +
          formatBytes(result.handedOver) + ")\n";
  text += "confirmed   " + std::to_string(result.confirmed) + " bytes by the write callbacks\n";
  text += "elapsed     " + formatSeconds(result.seconds) + "\n";
  text += "throughput  " + formatRate(rate) + "\n";
  if (echo) {
    // `firstDifference` must hold a value whenever matches() is false, as it is dereferenced then.
    text +=
        "verified    " + std::to_string(echo->received) + " bytes came back on FFF1, " +
        (echo->matches() ? std::string("identical to what was sent")
                         : "first difference at byte " + std::to_string(*echo->firstDifference)) +
        "\n";
  }
  return text;
}

}  // namespace kly::tool
