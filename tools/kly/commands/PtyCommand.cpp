#include <CLI/CLI.hpp>
#include <optional>
#include <set>
#include <string>

#include "tools/kly/commands/Command.h"
#include "tools/kly/commands/SeveralChips.h"
#include "tools/kly/ends/PseudoTerminal.h"
#include "tools/kly/ends/PtySymlink.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/serial/ChipPort.h"
#include "tools/kly/serial/HookedEvents.h"
#include "tools/kly/serial/PortEvents.h"
#include "tools/kly/serial/PtySink.h"
#include "tools/kly/serial/PtySource.h"
#include "tools/kly/serial/Reconnect.h"
#include "tools/kly/serial/StreamOverLinks.h"
#include "tools/kly/stream/FdSink.h"

namespace kly::tool {

namespace {

struct PtyOptions {
  std::string to;
  ChipsOptions chips;
  std::string link;
  bool reconnect = false;
  PortOptions port;
};

// The chip follows the settings the program makes on the pseudo-terminal, and the
// pseudo-terminal shows what the chip holds: a setting the chip did not take is set back.
class SettingsFollower {
 public:
  SettingsFollower(PseudoTerminal& pty, PortEvents& events, bool dtr)
      : pty_(pty), events_(events), dtr_(dtr) {}

  // What the chip should hold for the slave's settings now, over what it holds. B0 asks to hang
  // up: DTR drops and the rate stays; any other rate raises DTR again.
  PortControl wanted(const PortControl& held) {
    const auto now = pty_.settings();
    if (!now) {
      return held;
    }
    if (!toldKernelLimit_ && !pty_.holdsDataBitsAndParity() && last_ && !(*now == *last_)) {
      toldKernelLimit_ = true;
      events_.notice(
          "this kernel keeps a pseudo-terminal at 8 data bits without parity: data "
          "bits and parity set on " +
          pty_.path() + " do not reach the chip (kly serve sets them over RFC 2217)");
    }
    last_ = now;
    PortControl control = held;
    control.serial = now->serial;
    if (!pty_.holdsDataBitsAndParity()) {
      control.serial.dataBits = held.serial.dataBits;
      control.serial.parity = held.serial.parity;
    }
    control.modem.flow = now->hardwareFlow;
    const std::uint32_t baud = now->serial.baudRate;
    control.modem.dtr = baud != 0 && dtr_;
    if (!chipTakes(baud)) {
      control.serial.baudRate = held.serial.baudRate;
    }
    return control;
  }

  // Sets the pseudo-terminal to what the chip holds where the program's settings differ, and
  // says why, once for each difference.
  void show(const PortControl& held) {
    const auto now = pty_.settings();
    // A change the program made since kly last read its settings is still to be asked of the
    // chip: setting the pseudo-terminal back now would undo it unseen.
    if (!now || (last_ && !(*now == *last_))) {
      return;
    }
    const TerminalSettings shown = shownFor(held, *now);
    if (shown == *now) {
      return;
    }
    pty_.show(shown);
    last_ = pty_.settings();
    const std::uint32_t asked = now->serial.baudRate;
    const std::string message =
        asked != 0 && !chipTakes(asked)
            ? std::to_string(asked) + " baud set on " + pty_.path() + ": the chip takes " +
                  std::to_string(SerialLimits::minBaud) + " to " +
                  std::to_string(SerialLimits::maxBaud) + "; " + pty_.path() + " is set back to " +
                  std::to_string(held.serial.baudRate) + " baud"
            : "the chip holds " + describe(held.serial) + ", flow control " +
                  (held.modem.flow ? "on" : "off") + ": " + pty_.path() + " is set back to that";
    if (told_.insert(message).second) {
      events_.notice(message);
    }
  }

  // At the start: the pseudo-terminal shows what the chip holds.
  void start(const PortControl& held) {
    if (const auto now = pty_.settings()) {
      pty_.show(shownFor(held, *now));
    }
    last_ = pty_.settings();
  }

 private:
  static bool chipTakes(std::uint32_t baud) {
    return baud >= SerialLimits::minBaud && baud <= SerialLimits::maxBaud;
  }

  TerminalSettings shownFor(const PortControl& held, const TerminalSettings& now) const {
    TerminalSettings shown{held.serial, held.modem.flow};
    if (now.serial.baudRate == 0) {
      shown.serial.baudRate = 0;  // hung up, as the program asked
    }
    if (!pty_.holdsDataBitsAndParity()) {
      shown.serial.dataBits = now.serial.dataBits;
      shown.serial.parity = now.serial.parity;
    }
    return shown;
  }

  PseudoTerminal& pty_;
  PortEvents& events_;
  const bool dtr_;
  std::optional<TerminalSettings> last_;
  bool toldKernelLimit_ = false;
  std::set<std::string> told_;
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

    // The chip starts at the settings asked for (kly's defaults where none are), and the
    // pseudo-terminal at what it confirmed.
    const PortControl start{options.port.serial(), options.port.modemGiven()
                                                       ? options.port.modem()
                                                       : heldModemLines(*session)};
    SettingsFollower follower(pty, events, start.modem.dtr);
    ChipPort port(*session, start);
    port.applyAll(start);
    follower.start(port.held());
    events.event("connected", {{"name", name}, {"identifier", chip->identifier()}},
                 "connected to " + name + "; the chip follows the settings made on " + pty.path());
    port.setSettled([&](const PortControl& held, const std::optional<ToolFailure>& failure) {
      if (failure && failure->status() != ExitStatus::linkLost) {
        events.notice("the chip did not take the settings: " + failure->message());
      }
      if (!port.changeWaiting()) {
        follower.show(held);
      }
    });
    FdSink output(pty.masterFd(), pty.path());
    PtySink sink(output);
    const auto followMode = [&] {
      if (const auto termios = pty.slaveTermios()) {
        sink.setMode(*termios);
      }
    };
    followMode();
    PtySource source(pty, [&] {
      followMode();
      port.apply(follower.wanted(port.held()));
    });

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
  } catch (const ToolFailure&) {
    pty.close();  // the program sees a hang-up
    throw;
  }
}

const ChipsCommand kPtyChips{"link", false, "PATH"};

void addPtyCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] = addChipsSubcommand<PtyOptions>(
      app, chosen, "pty",
      "The chip as a serial port for any program: a pseudo-terminal whose settings (baud rate, "
      "stop bits, RTS/CTS) the chip follows; the first line on standard output names it",
      kPtyChips, runPty);
  command->add_option("--link", options->link,
                      "Also reach the pseudo-terminal through a symbolic link at PATH, removed "
                      "at the end (an existing PATH is replaced only if it is a stale link of "
                      "kly's)");
  command->add_flag("--reconnect", options->reconnect,
                    "Keep the pseudo-terminal open when the link is lost, connect again and "
                    "carry on");
  addPortOptions(*command, options->port, true);
}

const CommandRegistration registered(60, addPtyCommand);

}  // namespace

}  // namespace kly::tool
