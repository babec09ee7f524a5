/*
 * Turns each port or link event into one line, choosing JSON or prefixed text by a flag fixed at
 * construction. The callbacks of the stream build their fields and wording here and go through
 * event(), which picks the output. Modem status is the one callback with memory: it compares the
 * lines with those last reported.
 */
#include "tools/kly/serial/PortEvents.h"

#include <cstdio>

#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/StreamCounts.h"

namespace kly::tool {

PortEvents::PortEvents(std::string command, bool json)
    : command_(std::move(command)), json_(json) {}

void PortEvents::opened(const nlohmann::ordered_json& json, const std::string& text) {
  if (json_) {
    // "event" is inserted first and ordered_json keeps insertion order, so it leads the line.
    nlohmann::ordered_json line = {{"event", command_}};
    line.update(json);
    writeOut(line.dump() + "\n");
  } else {
    writeOut(command_ + ": " + text + "\n");
  }
}

void PortEvents::event(const std::string& name, const nlohmann::ordered_json& fields,
                       const std::string& text) {
  if (json_) {
    nlohmann::ordered_json line = {{"event", name}};
    line.update(fields);
    writeOutLine(line.dump() + "\n");
  } else {
    writeErrLine(command_ + ": " + text + "\n");
  }
}

void PortEvents::notice(const std::string& message) {
  event("notice", {{"message", message}}, message);
}

void PortEvents::serialConfirmed(const SerialParameters& parameters) {
  event("serial", toJson(parameters), "serial port confirmed by the chip: " + describe(parameters));
}

void PortEvents::modemLinesConfirmed(const ModemLines& lines) {
  event("modemLines", toJson(lines), "modem lines confirmed by the chip: " + describe(lines));
}

void PortEvents::modemStatus(const ModemNotifyItem& status) {
  // Runs before the comparison below, so the listener also gets packets that print nothing; an
  // empty std::function would throw if called.
  if (onStatus) {
    onStatus(status);
  }
  // The buffer flags come and go with every burst of data; the lines are what a port shows.
  const std::string lines =
      "CTS " + std::to_string(status.modemCts) + ", DSR " + std::to_string(status.modemDsr) +
      ", RI " + std::to_string(status.modemRi) + ", DCD " + std::to_string(status.modemDcd);
  // `lastLines_` starts empty, which no built string equals, so the first status is reported even
  // with all lines at 0.
  if (lines == lastLines_) {
    return;
  }
  lastLines_ = lines;
  event("modemStatus",
        {{"cts", status.modemCts == 1},
         {"dsr", status.modemDsr == 1},
         {"ri", status.modemRi == 1},
         {"dcd", status.modemDcd == 1}},
        "modem status from the chip: " + lines);
}

void PortEvents::stalled(const std::string& what, double seconds) {
  // Only the text is rounded, 12.34 becoming "12.3"; the JSON field keeps the full value.
  char held[32];
  std::snprintf(held, sizeof held, "%.1f", seconds);
  event("stalled", {{"waitingFor", what}, {"seconds", seconds}},
        std::string("stalled: nothing has moved for ") + held + " s; waiting for " + what);
}

void PortEvents::moving() {
  // An explicit empty object, because update() throws when given a null value.
  event("moving", nlohmann::ordered_json::object(), "moving again");
}

void PortEvents::linkLost() {
  event("linkLost", nlohmann::ordered_json::object(), "link lost (已断开连接)");
}

}  // namespace kly::tool
