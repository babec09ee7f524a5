#include "tools/kly/link/OpenSession.h"

#include <stdexcept>

#include "platform/bluetooth/CBBackendRegistry.h"
#include "platform/bluetooth/CBCentralManager.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Glossary.h"
#include "tools/kly/cli/Output.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace kly::tool {

namespace {

constexpr auto powerOnDeadline = platform::seconds(3.0);
// A daemon answers within milliseconds; a slow machine gets some more.
constexpr auto answerDeadline = platform::seconds(3.0);

// Makes the chosen backend the default one, before the manager exists; it then serves the
// manager for as long as the process lives.
void installBackend(const ToolOptions& options) {
  if (platform::defaultBackend()) {
    return;
  }
  platform::CBBackendSettings settings{options.adapter, {}};
  if (options.backend == SimulatedRadio::backendName) {
    settings.extra = options.sim;
  }
  std::shared_ptr<platform::CBBackend> backend;
  try {
    backend = platform::makeBackend(options.backend, settings);
  } catch (const std::runtime_error& e) {
    throw ToolFailure(ExitStatus::noBluetoothStack, e.what());
  }
  if (!backend) {
    throw ToolFailure(ExitStatus::usage, "no Bluetooth backend named " + options.backend);
  }
  platform::setDefaultBackend(std::move(backend));
}

// Waits for the stack's first answer; fails with noBluetoothStack when no daemon or no such
// adapter answers, so that is told apart from an adapter that is merely off.
void requireAnswers(BridgeSession& session, const ToolOptions& options) {
  using platform::CBManagerState;
  const auto state = [&session] {
    const auto central = session.manager().centralManager();
    return central ? central->state() : CBManagerState::unknown;
  };
  // Not session.waitFor: an adapter that is missing is told here, not as a state error.
  platform::RunLoop::main().runUntil([&] { return state() != CBManagerState::unknown; },
                                     answerDeadline);
  if (state() == CBManagerState::unknown || state() == CBManagerState::unsupported) {
    throw ToolFailure(ExitStatus::noBluetoothStack,
                      "no Bluetooth daemon or adapter answers (backend " + options.backend +
                          ", adapter " + (options.adapter.empty() ? "any" : options.adapter) +
                          "; is its daemon running?)");
  }
}

}  // namespace

std::shared_ptr<BridgeSession> startSession(CommandContext& context) {
  const ToolOptions& options = context.options;
  installBackend(options);
  auto session = BridgeSession::open(context.interrupt, options);
  context.session = session;
  requireAnswers(*session, options);
  session->waitPoweredOn(powerOnDeadline);
  return session;
}

std::shared_ptr<BridgeSession> connectTo(CommandContext& context, const std::string& target) {
  auto session = startSession(context);
  session->connect(session->find(target));
  return session;
}

void printManagerLog(const CommandContext& context) {
  if (!context.options.log || !context.session) {
    return;
  }
  const auto& log = context.session->manager().logBuffer();
  std::string text = "manager log:\n";
  if (const auto dropped = log.droppedLines(); dropped > 0) {
    text += "  (" + std::to_string(dropped) + " older lines dropped; --log-lines keeps " +
            std::to_string(context.options.logLines) + ")\n";
  }
  for (const auto& line : log.lines()) {
    text += "  " + withEnglish(line) + "\n";
  }
  writeOut(text);
}

void addManagerLog(const CommandContext& context, nlohmann::ordered_json& json) {
  if (!context.options.log || !context.session) {
    return;
  }
  const auto& log = context.session->manager().logBuffer();
  json["log"] = log.lines();
  json["logLinesDropped"] = log.droppedLines();
}

}  // namespace kly::tool
