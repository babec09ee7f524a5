#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kly::tool {

// Option checks with messages in plain words. They see the text as typed, before it becomes a
// number, so "-1" for a count or "nan" for a time is refused rather than wrapped or let through.

// A finite number from `min` to `max` ("from 0 to 5000 milliseconds"); above `min` only when
// `aboveMin`, a whole number when `whole`.
CLI::Validator numberIn(double min, double max, const std::string& unit, bool whole = false,
                        bool aboveMin = false);
// Any text but the empty one.
CLI::Validator notEmpty(const std::string& what);

}  // namespace kly::tool
