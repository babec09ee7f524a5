/*
 * Puts one chip behind a TCP port and serves one client after another. runServe listens first,
 * then connects and applies the serial settings, and loops: the gate yields a client, a
 * ServeConnection acts as both source and sink of the stream, and the counts are reported when the
 * client leaves. The session, the ChipPort and the last modem status outlive the single client, so
 * the next one starts from what they hold. The loop has no exit of its own and ends only by an
 * exception.
 */
#include <CLI/CLI.hpp>
#include <chrono>
#include <optional>

#include "tools/kly/commands/Command.h"
#include "tools/kly/commands/SeveralChips.h"
#include "tools/kly/ends/TcpListener.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/serial/ChipPort.h"
#include "tools/kly/serial/ClientGate.h"
#include "tools/kly/serial/HookedEvents.h"
#include "tools/kly/serial/PortEvents.h"
#include "tools/kly/serial/Reconnect.h"
#include "tools/kly/serial/ServeConnection.h"
#include "tools/kly/serial/StreamOverLinks.h"
#include "tools/kly/stream/ByteStream.h"
#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

struct ServeOptions {
  std::string to;
  ChipsOptions chips;
  std::string listen = "127.0.0.1:2217";
  bool reconnect = false;
  double clientIdle = 0;  // seconds; 0: no limit
  PortOptions port;
};

void runServe(const ServeOptions& options, CommandContext& context) {
  context.jsonLines = true;
  PortEvents events("serve", context.options.json);
  std::optional<TcpListener> listener;
  // An address that makes no sense is a usage error, one that cannot be opened a file error. Both
  // come before any link is made, so a bad --listen fails without waiting for the chip.
  try {
    listener.emplace(options.listen);
  } catch (const std::invalid_argument& error) {
    throw ToolFailure(ExitStatus::usage, error.what());
  } catch (const std::runtime_error& error) {
    throw ToolFailure(ExitStatus::fileError, error.what());
  }
  const std::string url = "rfc2217://" + listener->address();
  events.opened({{"address", listener->address()}, {"url", url}}, url);
  if (!listener->loopback()) {
    events.notice("listening on " + listener->address() +
                  ", which other machines can reach: the port has no authentication");
  }

  try {
    const auto session = options.reconnect ? connectUntilConnected(context, options.to, events)
                                           : connectTo(context, options.to);
    const HookedEvents hooked(*session, events);
    const auto chip = session->peripheral();
    const std::string name = chip->name().value_or(options.to);
    events.event("connected", {{"name", name}, {"identifier", chip->identifier()}},
                 "connected to " + name + "; waiting for a client at " + url);
    // The serial settings come from the options, but the modem lines from what the session already
    // holds. applyAll then sends the port's own held state, so chip and port start out equal.
    ChipPort port(*session, {options.port.serial(), heldModemLines(*session)});
    port.applyAll(port.held());
    ClientGate gate(*listener, events);

    // Stays empty without --reconnect, and the loop tests it for that. Each new link gets the
    // state held at that moment, not the one from the start, so settings changed since then are
    // applied again.
    std::function<void()> relink;
    if (options.reconnect) {
      relink = [&] { reconnect(*session, chip, events, [&] { port.applyAll(port.held()); }); };
    }
    ByteStream::Settings settings;
    settings.acknowledgeAll = false;
    settings.lingerForEcho = true;  // a client that has stopped sending may still read
    // The chip's modem lines go to the client served, and the last ones to each new client:
    // until the chip's first 0x88, the manager's record of them, every line off.
    ServeConnection* current = nullptr;
    ModemNotifyItem lastStatus;
    events.onStatus = [&](const ModemNotifyItem& status) {
      lastStatus = status;
      if (current != nullptr) {
        current->modemStatus(status);
      }
    };
    while (true) {
      TcpListener::Client client;
      try {
        // The link can be lost while no client is there. With --reconnect it is made again and the
        // wait starts over; any other failure, or a lost link without --reconnect, ends the
        // command.
        client = gate.next(*session);
      } catch (const ToolFailure& failure) {
        if (failure.status() != ExitStatus::linkLost || !relink) {
          throw;
        }
        relink();
        continue;
      }
      events.event("client", {{"peer", client.peer}}, "client " + client.peer + " connected");
      // Only the socket is moved out of client, so client.peer can still be used below. A
      // client-idle of 0 becomes an empty optional, which means no limit, while 1.5 becomes a
      // duration of one and a half seconds.
      ServeConnection connection(
          std::move(client.socket), client.peer, port, events, [&gate] { gate.done(); },
          options.clientIdle > 0 ? std::optional(std::chrono::duration_cast<platform::Duration>(
                                       std::chrono::duration<double>(options.clientIdle)))
                                 : std::nullopt);
      // Given before current is set, so a new client learns the lines at once and need not wait
      // for the next change.
      connection.modemStatus(lastStatus);
      current = &connection;
      const auto counts = streamOverLinks(*session, connection, connection, settings, relink);
      // Must be cleared before the connection goes out of scope at the end of this turn, or the
      // next status would go to a destroyed object.
      current = nullptr;
      nlohmann::ordered_json left = {{"peer", client.peer}};
      addCounts(left, counts);
      events.event("clientLeft", left,
                   "client " + client.peer + " left; " + describeCounts(counts, true));
      gate.done();
    }
  } catch (const ToolFailure&) {
    // events was made outside the try block and outlives the locals that the hook refers to, so
    // the hook is dropped before the failure goes on.
    events.onStatus = nullptr;
    throw;
  }
}

// With several chips each needs a listen of its own: checkPort refuses a chip without one, since
// they would all fall back to the same default.
const ChipsCommand kServeChips{"listen", true, "[HOST:]PORT"};

void addServeCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] = addChipsSubcommand<ServeOptions>(
      app, chosen, "serve",
      "The chip as a network serial port: a TCP server speaking RFC 2217 (Telnet COM-PORT-OPTION) "
      "in front of it, one client at a time. The port has no authentication: anyone who can "
      "reach it can use the chip",
      kServeChips, runServe);
  command->add_option("--listen", options->listen,
                      "HOST:PORT to listen on (default 127.0.0.1:2217, this machine only; any "
                      "other address lets other machines in, without authentication)");
  command->add_flag("--reconnect", options->reconnect,
                    "When the link is lost, connect again and carry on instead of ending");
  command
      ->add_option("--client-idle", options->clientIdle,
                   "Close a client that sends nothing for this many seconds, freeing the port "
                   "for the next (0: never)")
      ->check(numberIn(0, 86400, "seconds"))
      ->capture_default_str();
  addPortOptions(*command, options->port, false);
}

const CommandRegistration registered(70, addServeCommand);

}  // namespace

}  // namespace kly::tool
