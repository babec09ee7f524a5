#include "tools/kly/link/OpenSession.h"

#include "tools/kly/cli/Glossary.h"
#include "tools/kly/cli/Output.h"
#include "tools/kly/link/BluezStack.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace kly::tool {

namespace {

constexpr auto powerOnDeadline = platform::seconds(3.0);

}  // namespace

std::shared_ptr<BridgeSession> startSession(CommandContext& context) {
  const ToolOptions& options = context.options;
  const bool bluez = options.backend == "bluez";
  if (bluez) {
    installBluez(options.adapter);
  } else {
    // The radio serves the manager, which lives as long as the process.
    static const auto radio = SimulatedRadio::install(options.sim);
  }
  auto session = BridgeSession::open(context.interrupt, options);
  context.session = session;
  if (bluez) {
    requireBluezAnswers(*session, options.adapter);
  }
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
