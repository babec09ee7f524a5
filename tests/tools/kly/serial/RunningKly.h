#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace kly::tool::testing {

// The kly binary running a serial-port command with --json on fast simulated chips, read as
// the JSON Lines it writes (each line parsed by nlohmann::json).
class RunningKly {
 public:
  // `options` go before the command (sim options), `command` is the rest of the command line.
  RunningKly(const std::vector<std::string>& options, const std::vector<std::string>& command);

  // The first line: {"event":"pty","path":...} or {"event":"serve","url":...}.
  const nlohmann::json& first() const { return first_; }
  // Reads events until one satisfies `match`; empty when none comes in time or kly ends.
  std::optional<nlohmann::json> await(const std::function<bool(const nlohmann::json&)>& match,
                                      double timeoutSeconds = 20);
  std::optional<nlohmann::json> await(const std::string& event, double timeoutSeconds = 20);
  // Every event read so far, the first line included.
  const std::vector<nlohmann::json>& events() const { return events_; }
  // Sends `signal` (none: waits for kly to end by itself), reads the rest and returns the
  // exit status; -1 when it does not end in time.
  int end(std::optional<int> signal, double timeoutSeconds = 20);
  std::string error() { return process_.error(); }

 private:
  std::optional<nlohmann::json> next(double timeoutSeconds);

  testing_support::ChildProcess process_;
  nlohmann::json first_;
  std::vector<nlohmann::json> events_;
  std::size_t seen_ = 0;  // events already offered to await()
};

// Events named `event` among `events`.
std::vector<nlohmann::json> named(const std::vector<nlohmann::json>& events,
                                  const std::string& event);

}  // namespace kly::tool::testing
