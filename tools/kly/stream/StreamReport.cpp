/*
 * Renders the counts of a finished transfer in two forms, aligned text lines and an ordered JSON
 * object. Both take their throughput from one helper, so the figures agree. The caller measures
 * the time and decides whether the received bytes count as verified.
 */
#include "tools/kly/stream/StreamReport.h"

#include "tools/kly/cli/Quantities.h"

namespace kly::tool {

namespace {

// Acknowledged bytes count here, not those merely handed over: 1000 acknowledged in 0.5 s give
// 2000. A zero time gives 0, which keeps infinity and NaN out of both forms.
double rateOf(const StreamCounts& counts, double seconds) {
  return seconds > 0 ? static_cast<double>(counts.acknowledged) / seconds : 0.0;
}

}  // namespace

std::string summaryText(const StreamCounts& counts, double seconds, bool verified) {
  std::string text;
  text += "handed to the link        " + std::to_string(counts.handed) + " bytes (" +
          formatBytes(counts.handed) + ")\n";
  text += "acknowledged by the chip  " + std::to_string(counts.acknowledged) + " bytes\n";
  text += "elapsed                   " + formatSeconds(seconds) + "\n";
  text += "throughput                " + formatRate(rateOf(counts, seconds)) + "\n";
  if (verified) {
    text += "verified                  " + std::to_string(counts.received) +
            " bytes came back on FFF1, identical to what was sent\n";
  }
  return text;
}

nlohmann::ordered_json summaryJson(const StreamCounts& counts, double seconds, bool verified) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  addCounts(json, counts);
  json["seconds"] = seconds;
  json["bytesPerSecond"] = rateOf(counts, seconds);
  // Without verification the key is absent rather than false, so readers must test for its
  // presence.
  if (verified) {
    json["verified"] = true;
  }
  return json;
}

}  // namespace kly::tool
