#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tools/kly/gateway/ChipProcess.h"
#include "tools/kly/gateway/PipeLines.h"
#include "tools/kly/gateway/RestartPolicy.h"

namespace kly::tool {

class Interrupt;

// The chips of a gateway, each served by a kly of its own: started together, what each writes
// passed on with its name (JSON Lines get a "chip" key, text lines "NAME: " in front), started
// again by the restart policy when one ends while the others go on, and ended together on
// Ctrl-C or SIGTERM. Main loop only.
class Supervisor {
 public:
  struct Chip {
    std::string name;
    std::vector<std::string> arguments;  // its kly's command line, after the program's name
  };
  // How long the chips have to end after the signal is passed on, before they are killed.
  static constexpr platform::Duration stopTimeout = platform::seconds(10);

  // `command` starts the supervisor's own text lines ("serve").
  Supervisor(std::vector<Chip> chips, RestartPolicy::Settings restart, std::string command,
             bool json, Interrupt& interrupt);
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // Runs until a signal ends it (its failure once every chip has ended) or every chip has been
  // given up (the last one's status); throws ToolFailure either way.
  [[noreturn]] void run();

 private:
  struct Running {
    std::unique_ptr<ChipProcess> process;
    std::unique_ptr<PipeLines> output, error;
    platform::TimePoint startedAt;
    bool ended() const { return process->status() && output->ended() && error->ended(); }
  };
  struct State {
    Chip chip;
    RestartPolicy policy;
    std::unique_ptr<Running> running;
    std::optional<platform::TimePoint> restartAt;
    int starts = 0;
    int lastStatus = 0;
  };

  void start(State& state);
  // A chip whose kly has ended and said all it had to: started again later, or given up.
  void ended(State& state);
  // Passes `signal` on to every chip still running and waits for them; false when one had to
  // be killed.
  bool stopAll(int signal);
  bool anyRunning() const;
  platform::Duration untilNextRestart() const;

  void passOn(const std::string& chip, std::string_view line, bool fromError) const;
  void tell(const std::string& event, const std::string& chip, const nlohmann::ordered_json& fields,
            const std::string& text) const;

  std::vector<State> states_;
  const State* lastGivenUp_ = nullptr;
  std::string command_;
  bool json_;
  Interrupt& interrupt_;
};

}  // namespace kly::tool
