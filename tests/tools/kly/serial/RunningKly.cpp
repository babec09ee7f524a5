/*
 * Runs the kly binary as a child process and turns each line it prints into a JSON event. next()
 * is the single place that reads: it appends to events_, while await() walks that list with seen_
 * and calls next() only when no unseen event is left. The constructor takes the first line for
 * itself, and end() drains what remains before it collects the exit status.
 */
#include "tests/tools/kly/serial/RunningKly.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kly::tool::testing {

namespace {

std::vector<std::string> commandLine(const std::vector<std::string>& options,
                                     const std::vector<std::string>& command) {
  std::vector<std::string> argv = {KLY_BINARY, "--json"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

}  // namespace

RunningKly::RunningKly(const std::vector<std::string>& options,
                       const std::vector<std::string>& command)
    : process_(commandLine(options, command)) {
  // When no line comes within ten seconds, first_ stays a JSON null and construction still goes
  // through.
  if (const auto line = next(10)) {
    first_ = *line;
  }
  seen_ = events_.size();
}

std::optional<nlohmann::json> RunningKly::next(double timeoutSeconds) {
  const auto line = process_.readLine(timeoutSeconds);
  if (!line) {
    return std::nullopt;
  }
  // With exceptions off, bad input gives a discarded value: the test fails, yet the event is
  // recorded and reading goes on.
  auto event = nlohmann::json::parse(*line, nullptr, false);
  EXPECT_FALSE(event.is_discarded()) << "not JSON: " << *line;
  events_.push_back(event);
  return event;
}

std::optional<nlohmann::json> RunningKly::await(
    const std::function<bool(const nlohmann::json&)>& match, double timeoutSeconds) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(timeoutSeconds));
  while (true) {
    while (seen_ < events_.size()) {
      // seen_ moves on before the match, so an event passed over here is not offered to a later
      // await().
      const auto& event = events_[seen_++];
      if (match(event)) {
        return event;
      }
    }
    const double left =
        std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !next(left)) {
      return std::nullopt;
    }
  }
}

std::optional<nlohmann::json> RunningKly::await(const std::string& event, double timeoutSeconds) {
  return await([&](const nlohmann::json& e) { return e.value("event", "") == event; },
               timeoutSeconds);
}

int RunningKly::end(std::optional<int> signal, double timeoutSeconds) {
  if (signal) {
    process_.signal(*signal);
  }
  // The timeout applies to each line, so a kly that keeps writing can take longer in total.
  while (next(timeoutSeconds)) {
  }
  return process_.wait(timeoutSeconds).value_or(-1);
}

std::vector<nlohmann::json> named(const std::vector<nlohmann::json>& events,
                                  const std::string& event) {
  std::vector<nlohmann::json> found;
  for (const auto& e : events) {
    if (e.value("event", "") == event) {
      found.push_back(e);
    }
  }
  return found;
}

}  // namespace kly::tool::testing
