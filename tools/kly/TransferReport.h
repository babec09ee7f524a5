#pragma once

#include <optional>
#include <string>

#include "tools/kly/Echo.h"
#include "tools/kly/Transfer.h"

namespace kly::tool {

// The summary lines of a finished transfer: bytes sent and confirmed, time and throughput, and
// what came back when it was checked.
std::string transferSummary(const TransferResult& result, const std::optional<EchoResult>& echo);

}  // namespace kly::tool
