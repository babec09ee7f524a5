#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/kly/cli/StreamCounts.h"

namespace kly::tool {

// The summary of a finished transfer: bytes handed to the link and acknowledged by the chip,
// time, throughput (acknowledged bytes per second), and with `verified` what came back.
std::string summaryText(const StreamCounts& counts, double seconds, bool verified);
nlohmann::ordered_json summaryJson(const StreamCounts& counts, double seconds, bool verified);

}  // namespace kly::tool
