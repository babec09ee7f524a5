#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/kly/cli/StreamCounts.h"
#include "tools/kly/link/StreamEvents.h"
#include "tools/kly/stream/ByteSink.h"
#include "tools/kly/stream/FdSink.h"

namespace kly::tool {

// What a terminal session shows. The bytes from the chip go to standard output as they came,
// as hex lines, or (with JSON) as JSON Lines events, in order with the other events; otherwise
// the session's events are lines on standard error. Standard output is written by a thread of
// its own, so a slow reader holds the typed input back instead of the link.
class TermOutput final : public ByteSink, public StreamEvents {
 public:
  enum class Form { raw, hex, json };

  explicit TermOutput(Form form);

  void connected(const std::string& name, const std::string& identifier);
  void ended(const StreamCounts& counts);
  // Waits until standard output has taken everything, or `stop()` holds.
  void drain(const std::function<bool()>& stop) { out_.drain(stop); }

  // ByteSink
  void write(std::span<const std::uint8_t> bytes) override;
  std::size_t backlog() const override { return out_.backlog(); }
  std::size_t limit() const override { return out_.limit(); }
  void setWake(std::function<void()> wake) override { out_.setWake(std::move(wake)); }
  void check() const override { out_.check(); }

  // StreamEvents
  void serialConfirmed(const SerialParameters& parameters) override;
  void modemLinesConfirmed(const ModemLines& lines) override;
  void modemStatus(const ModemNotifyItem& status) override;

 private:
  // An event: a JSON line on standard output, or `text` on standard error.
  void event(const nlohmann::ordered_json& json, const std::string& text);

  Form form_;
  FdSink out_;
  std::string lastStatus_;
};

}  // namespace kly::tool
