/*
 * Runs one child per chip from a single loop. run() starts them all, then sleeps until a signal,
 * an ended child or a due restart; start() and ended() move a State between running, waiting for
 * restartAt and given up. Output arrives through PipeLines callbacks while the main loop runs, so
 * a failed write surfaces as a ToolFailure out of runUntil. Each way out of run() is such an
 * exception, and its handler stops the remaining chips first.
 */
#include "tools/kly/gateway/Supervisor.h"

#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/Output.h"

namespace kly::tool {

namespace {

platform::TimePoint now() {
  return platform::RunLoop::main().clock().now();
}

// Writes a duration without needless zeros: 1.5 s goes from "1.500000" to "1.5", and 10 s from
// "10.000000" to "10." and then "10". The decimal point stops the trimming, so the zero of 10 is
// kept.
std::string secondsText(platform::Duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') {
    text.pop_back();
  }
  return text;
}

}  // namespace

Supervisor::Supervisor(std::vector<Chip> chips, RestartPolicy::Settings restart,
                       std::string command, bool json, Interrupt& interrupt)
    : command_(std::move(command)), json_(json), interrupt_(interrupt) {
  // states_ grows only here. The output callbacks hold references to the names inside it and
  // lastGivenUp_ points at an element, so adding or removing states later would leave them
  // dangling.
  for (auto& chip : chips) {
    states_.push_back({std::move(chip), RestartPolicy(restart), nullptr, std::nullopt});
  }
}

Supervisor::~Supervisor() = default;

void Supervisor::run() {
  try {
    for (auto& state : states_) {
      start(state);
    }
    while (true) {
      // The timeout covers restarts, which no descriptor announces; signals and ended chips are
      // seen by the predicate.
      platform::RunLoop::main().runUntil(
          [this] {
            return interrupt_.requested() ||
                   std::any_of(states_.begin(), states_.end(), [](const State& state) {
                     return (state.running && state.running->ended()) ||
                            (state.restartAt && *state.restartAt <= now());
                   });
          },
          untilNextRestart());
      if (interrupt_.requested()) {
        // The chips get the same kind of signal as the gateway did: SIGTERM for a termination,
        // SIGINT otherwise.
        const int signal =
            interrupt_.failure().status() == ExitStatus::terminated ? SIGTERM : SIGINT;
        if (!stopAll(signal)) {
          throw ToolFailure(ExitStatus::failure,
                            "a chip's kly did not end in time after the signal and was killed");
        }
        throw ToolFailure(interrupt_.failure().status(),
                          signal == SIGTERM ? "terminated (SIGTERM); every chip's link is closed"
                                            : "interrupted (Ctrl-C); every chip's link is closed");
      }
      for (auto& state : states_) {
        if (state.running && state.running->ended()) {
          ended(state);
        }
        // Tested after ended(), so a restart with a delay of 0 happens in this same pass.
        if (state.restartAt && *state.restartAt <= now()) {
          start(state);
        }
      }
      if (!anyRunning() && std::none_of(states_.begin(), states_.end(), [](const State& state) {
            return state.restartAt.has_value();
          })) {
        // Set by now: with no chip running or waiting, each has gone through the branch of ended()
        // that gives up. This relies on there being at least one chip.
        const State& last = *lastGivenUp_;
        // A gateway that serves nothing any more has failed, however its last chip ended.
        throw ToolFailure(
            last.lastStatus == 0 ? ExitStatus::failure : static_cast<ExitStatus>(last.lastStatus),
            "every chip has been given up; the last, " + last.chip.name + ", ended with status " +
                std::to_string(last.lastStatus));
      }
    }
  } catch (const ToolFailure&) {
    // Whatever ends the gateway ends its chips first: a failure to write, a signal.
    stopAll(SIGTERM);
    // After an interrupt the chips were already stopped before the throw, so the second stopAll
    // finds none running and reports nothing.
    throw;
  }
}

void Supervisor::start(State& state) {
  // Without this the past restart time would still be due, and the loop would start the chip again
  // on its next pass.
  state.restartAt.reset();
  // Held locally until the last line: if anything here throws, destroying it kills the new child
  // instead of leaving it without an owner.
  auto running = std::make_unique<Running>();
  running->process = std::make_unique<ChipProcess>(state.chip.arguments);
  const std::string& name = state.chip.name;
  running->output = std::make_unique<PipeLines>(
      running->process->takeOutput(),
      [this, &name](std::string_view line) { passOn(name, line, false); });
  running->error = std::make_unique<PipeLines>(
      running->process->takeError(),
      [this, &name](std::string_view line) { passOn(name, line, true); });
  running->startedAt = now();
  // `starts` is raised only after this, so the first start reports 0 restarts.
  tell("started", name, {{"pid", running->process->pid()}, {"restarts", state.starts}},
       name + " started (process " + std::to_string(running->process->pid()) + ")");
  ++state.starts;
  state.running = std::move(running);
}

void Supervisor::ended(State& state) {
  // The status and the running time are read first, because reset() destroys the process object
  // that holds them.
  const int status = *state.running->process->status();
  const auto ran = now() - state.running->startedAt;
  state.running.reset();
  state.lastStatus = status;
  const std::string& name = state.chip.name;
  const std::string says = name + " ended with status " + std::to_string(status);
  // Either branch leaves the chip not running; what tells them apart later is whether restartAt is
  // set.
  if (const auto delay = state.policy.afterExit(ran)) {
    state.restartAt = now() + *delay;
    tell("exited", name,
         {{"status", status}, {"restartIn", std::chrono::duration<double>(*delay).count()}},
         says + "; starting it again in " + secondsText(*delay) + " s");
  } else {
    lastGivenUp_ = &state;
    tell("exited", name, {{"status", status}, {"gaveUp", true}},
         says + "; given up after too many quick failures in a row");
  }
}

bool Supervisor::stopAll(int signal) {
  // All chips are signalled before any is waited for, so they shut down side by side and share one
  // timeout. Pending restarts are dropped so that none counts as waiting.
  for (auto& state : states_) {
    state.restartAt.reset();
    if (state.running) {
      state.running->process->signal(signal);
    }
  }
  // Waits for the pipes as well as the process, so the last lines a chip writes while it shuts
  // down are still passed on.
  const auto allEnded = [this] {
    return std::all_of(states_.begin(), states_.end(),
                       [](const State& state) { return !state.running || state.running->ended(); });
  };
  bool ended = true;
  try {
    ended = platform::RunLoop::main().runUntil(allEnded, stopTimeout);
  } catch (const ToolFailure&) {
    // The output refused: the chips are still ended, without a word.
    ended = false;
  }
  for (auto& state : states_) {
    if (!state.running) {
      continue;
    }
    // A chip with no status yet is still running, so there is no end to report. A failed write is
    // swallowed here so that the remaining chips are still dealt with.
    if (const auto status = state.running->process->status()) {
      try {
        tell("exited", state.chip.name, {{"status", *status}},
             state.chip.name + " ended with status " + std::to_string(*status));
      } catch (const ToolFailure&) {
      }
    }
    state.running.reset();  // one that is still running is killed
  }
  return ended;
}

bool Supervisor::anyRunning() const {
  return std::any_of(states_.begin(), states_.end(),
                     [](const State& state) { return state.running != nullptr; });
}

platform::Duration Supervisor::untilNextRestart() const {
  platform::Duration wait = platform::Duration::max();
  for (const auto& state : states_) {
    if (state.restartAt) {
      // A restart already overdue gives zero instead of a negative wait. With none pending the
      // result stays at the largest Duration.
      wait = std::min(wait, std::max(platform::Duration::zero(), *state.restartAt - now()));
    }
  }
  return wait;
}

void Supervisor::passOn(const std::string& chip, std::string_view line, bool fromError) const {
  if (!fromError) {
    if (!json_) {
      writeOut(chip + ": " + std::string(line) + "\n");
      return;
    }
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object and so falls through to standard error.
    const auto event = nlohmann::ordered_json::parse(line, nullptr, false);
    if (event.is_object()) {
      // Built anew to fix the key order: from chip a, {"event":"up","n":1} becomes
      // {"event":"up","chip":"a","n":1}. Assigning "event" again in the loop keeps its place in
      // front.
      nlohmann::ordered_json tagged = nlohmann::ordered_json::object();
      if (event.contains("event")) {
        tagged["event"] = event["event"];
      }
      tagged["chip"] = chip;
      for (const auto& [key, value] : event.items()) {
        tagged[key] = value;
      }
      writeOut(tagged.dump() + "\n");
      return;
    }
    // Not an event: kept for a person to read, off the JSON stream.
  }
  writeErr(chip + ": " + std::string(line) + "\n");
}

void Supervisor::tell(const std::string& event, const std::string& chip,
                      const nlohmann::ordered_json& fields, const std::string& text) const {
  // In JSON mode the supervisor's own events join the chips' events on standard output. In text
  // mode they go to standard error, apart from what the chips print.
  if (json_) {
    nlohmann::ordered_json line = {{"event", event}, {"chip", chip}};
    // Adds the event's own fields behind "event" and "chip", matching the order passOn gives.
    line.update(fields);
    writeOut(line.dump() + "\n");
  } else {
    writeErr(command_ + ": " + text + "\n");
  }
}

}  // namespace kly::tool
