#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/link/StreamEvents.h"

namespace kly::tool {

// What `kly pty` and `kly serve` tell about their port and link: lines on standard error
// ("pty: ..."), or with JSON one object per line on standard output. The first line names the
// port and goes to standard output in both forms. Main loop only.
class PortEvents final : public StreamEvents {
 public:
  // `command` starts every text line ("pty", "serve").
  PortEvents(std::string command, bool json);

  // The port's first line: `{"event": <command>, ...}` or "<command>: <text>", on standard output.
  void opened(const nlohmann::ordered_json& json, const std::string& text);
  // An event: the object with "event" first, or the text on standard error.
  void event(const std::string& name, const nlohmann::ordered_json& fields,
             const std::string& text);
  // Something the user should know: {"event":"notice","message":...}.
  void notice(const std::string& message);

  // Also told every 0x88 status packet.
  std::function<void(const ModemNotifyItem&)> onStatus;

  // StreamEvents
  void serialConfirmed(const SerialParameters& parameters) override;
  void modemLinesConfirmed(const ModemLines& lines) override;
  void modemStatus(const ModemNotifyItem& status) override;
  void linkLost() override;
  void stalled(const std::string& what, double seconds) override;
  void moving() override;

 private:
  std::string command_;
  bool json_;
  std::string lastLines_;
};

}  // namespace kly::tool
