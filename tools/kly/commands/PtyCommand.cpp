#include <CLI/CLI.hpp>
#include <optional>

#include "tools/kly/commands/Command.h"
#include "tools/kly/ends/PseudoTerminal.h"
#include "tools/kly/ends/PtySymlink.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/serial/ChipPort.h"
#include "tools/kly/serial/HookedEvents.h"
#include "tools/kly/serial/PortEvents.h"
#include "tools/kly/serial/PtySource.h"
#include "tools/kly/serial/Reconnect.h"
#include "tools/kly/serial/StreamOverLinks.h"
#include "tools/kly/stream/FdSink.h"

namespace kly::tool {

namespace {

struct PtyOptions {
  std::string to;
  std::string link;
  bool reconnect = false;
};

// The chip follows the settings the program makes on the pseudo-terminal.
class SettingsFollower {
 public:
  SettingsFollower(PseudoTerminal& pty, PortEvents& events) : pty_(pty), events_(events) {}

  // What the chip should hold for the slave's settings now, over what it holds.
  PortControl wanted(const PortControl& held) {
    const auto now = pty_.settings();
    if (!now) {
      return held;
    }
    if (!told_ && !pty_.holdsDataBitsAndParity() && last_ && !(*now == *last_)) {
      told_ = true;
      events_.notice(
          "this kernel keeps a pseudo-terminal at 8 data bits without parity: data "
          "bits and parity set on " +
          pty_.path() + " do not reach the chip (kly serve sets them over RFC 2217)");
    }
    last_ = now;
    PortControl control = held;
    control.serial = now->serial;
    control.modem.flow = now->hardwareFlow;
    const std::uint32_t baud = now->serial.baudRate;
    if (baud < SerialLimits::minBaud || baud > SerialLimits::maxBaud) {
      // B0 asks to hang up, which the chip cannot; other speeds it cannot take.
      control.serial.baudRate = held.serial.baudRate;
      events_.notice(std::to_string(baud) + " baud set on " + pty_.path() + ": the chip takes " +
                     std::to_string(SerialLimits::minBaud) + " to " +
                     std::to_string(SerialLimits::maxBaud) + "; it stays at " +
                     std::to_string(held.serial.baudRate));
    }
    return control;
  }

 private:
  PseudoTerminal& pty_;
  PortEvents& events_;
  std::optional<TerminalSettings> last_;
  bool told_ = false;
};

void runPty(const PtyOptions& options, CommandContext& context) {
  context.jsonLines = true;
  PortEvents events("pty", context.options.json);
  PseudoTerminal pty;
  std::optional<PtySymlink> link;
  nlohmann::ordered_json opened = {{"path", pty.path()}};
  if (!options.link.empty()) {
    try {
      link.emplace(options.link, pty.path());
    } catch (const std::runtime_error& error) {
      throw ToolFailure(ExitStatus::fileError, error.what());
    }
    opened["link"] = options.link;
  }
  events.opened(opened, pty.path());
  if (link) {
    events.notice(options.link + " links to " + pty.path());
  }

  try {
    const auto session = options.reconnect ? connectUntilConnected(context, options.to, events)
                                           : connectTo(context, options.to);
    const HookedEvents hooked(*session, events);
    const auto chip = session->peripheral();
    const std::string name = chip->name().value_or(options.to);
    events.event("connected", {{"name", name}, {"identifier", chip->identifier()}},
                 "connected to " + name + "; the chip follows the settings made on " + pty.path());

    SettingsFollower follower(pty, events);
    ChipPort port(*session, {SerialParameters{}, heldModemLines(*session)});
    port.setSettled([&events](const PortControl&, const std::optional<ToolFailure>& failure) {
      if (failure && failure->status() != ExitStatus::linkLost) {
        events.notice("the chip did not take the settings: " + failure->message());
      }
    });
    // The chip starts where the pseudo-terminal is.
    port.applyAll(follower.wanted(port.held()));
    PtySource source(pty, [&] { port.apply(follower.wanted(port.held())); });
    FdSink sink(pty.masterFd(), pty.path());

    std::function<void()> relink;
    if (options.reconnect) {
      // The program's writes wait in the pseudo-terminal meanwhile, then block.
      relink = [&] {
        reconnect(*session, chip, events, [&] { port.applyAll(follower.wanted(port.held())); });
      };
    }
    ByteStream::Settings settings;
    settings.acknowledgeAll = false;
    streamOverLinks(*session, source, sink, settings, relink);
  } catch (const ToolFailure& failure) {
    events.ended(failure);
    pty.close();  // the program sees a hang-up
    throw;
  }
}

void addPtyCommand(CLI::App& app, CommandRun& chosen) {
  auto options = std::make_shared<PtyOptions>();
  auto* command = app.add_subcommand(
      "pty",
      "The chip as a serial port for any program: a pseudo-terminal whose settings (baud rate, "
      "stop bits, RTS/CTS) the chip follows; the first line on standard output names it");
  addDeviceOption(*command, options->to);
  command->add_option("--link", options->link,
                      "Also reach the pseudo-terminal through a symbolic link at PATH, removed "
                      "at the end (an existing PATH is replaced only if it is a stale link of "
                      "kly's)");
  command->add_flag("--reconnect", options->reconnect,
                    "Keep the pseudo-terminal open when the link is lost, connect again and "
                    "carry on");
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) { runPty(*options, context); };
  });
}

const CommandRegistration registered(60, addPtyCommand);

}  // namespace

}  // namespace kly::tool
