#pragma once

#include <string>

#include "tools/kly/gateway/GatewayPlan.h"

namespace kly::tool {

// Reads a gateway's TOML file: a [chips.NAME] table for each chip, whose keys are kly's long
// options (`to` defaults to NAME), and an optional [restart] table (delay, max-delay in seconds;
// attempts). Whether each option exists and takes its value is for the command line to say.
// Throws ToolFailure (bad command line) naming the file, the line and what is wrong.
GatewayPlan readGatewayConfig(const std::string& path);

}  // namespace kly::tool
