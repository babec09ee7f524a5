/*
 * Renders one set of stream counters as a sentence or as JSON members, so both forms state the
 * same figures.
 */
#include "tools/kly/cli/StreamCounts.h"

namespace kly::tool {

std::string describeCounts(const StreamCounts& counts, bool withReceived) {
  std::string text = std::to_string(counts.handed);
  if (counts.total) {
    text += " of " + std::to_string(*counts.total);
  }
  text += " bytes handed to the link, " + std::to_string(counts.acknowledged) +
          " acknowledged by the chip";
  if (withReceived) {
    text += ", " + std::to_string(counts.received) + " came back on FFF1";
  }
  return text;
}

void addCounts(nlohmann::ordered_json& into, const StreamCounts& counts) {
  // An unknown total is left out rather than written as null; the received count is written even
  // when zero.
  if (counts.total) {
    into["total"] = *counts.total;
  }
  into["handedToLink"] = counts.handed;
  into["acknowledgedByChip"] = counts.acknowledged;
  into["receivedOnFFF1"] = counts.received;
}

}  // namespace kly::tool
