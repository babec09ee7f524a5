/*
 * Turns a session's received bytes and events into output, in a form fixed at construction.
 * Received bytes go to the standard output sink, while events pass through one helper that picks
 * the sink or standard error. Modem status reports are first compared with the last one shown, so
 * only changes come out.
 */
#include "tools/kly/stream/TermOutput.h"

#include <unistd.h>

#include "KLYBLELibrary/ByteUtils.h"
#include "tools/kly/cli/Output.h"

namespace kly::tool {

TermOutput::TermOutput(Form form) : form_(form), out_(STDOUT_FILENO, "standard output") {}

void TermOutput::event(const nlohmann::ordered_json& json, const std::string& text) {
  // JSON events share the sink with the received bytes, which keeps them in the order of the
  // calls. In the raw and hex forms the text stays off standard output, so a pipe carries only the
  // chip's data.
  if (form_ == Form::json) {
    out_.write(json.dump() + "\n");
  } else {
    writeErr("-- " + text + "\n");
  }
}

void TermOutput::connected(const std::string& name, const std::string& identifier) {
  event(
      {{"event", "connected"}, {"name", name}, {"identifier", identifier}},
      "connected to " + name + "; what you type is sent as it is, Ctrl-D ends, Ctrl-C interrupts");
}

// In JSON form the line is only handed to the sink, so drain() has to come after this call to wait
// for it too.
void TermOutput::ended(const StreamCounts& counts) {
  nlohmann::ordered_json json = {{"event", "end"}};
  addCounts(json, counts);
  event(json, "disconnected; " + describeCounts(counts, true));
}

void TermOutput::write(std::span<const std::uint8_t> bytes) {
  switch (form_) {
    case Form::raw:
      out_.write(bytes);
      break;
    case Form::hex:
      // Each call makes one line, so the line breaks show how the bytes arrived and not a fixed
      // width.
      out_.write(ByteUtils::convertDataToHexStr(platform::ByteData(bytes.begin(), bytes.end())) +
                 "\n");
      break;
    case Form::json:
      out_.write(nlohmann::ordered_json{{"event", "received"},
                                        {"hex", ByteUtils::convertDataToHexStr(platform::ByteData(
                                                    bytes.begin(), bytes.end()))}}
                     .dump() +
                 "\n");
      break;
  }
}

void TermOutput::serialConfirmed(const SerialParameters& parameters) {
  nlohmann::ordered_json json = {{"event", "serial"}};
  // The settings are added after "event", which therefore stays the first key of the ordered
  // object.
  json.update(toJson(parameters));
  event(json, "serial port confirmed by the chip: " + describe(parameters));
}

void TermOutput::modemLinesConfirmed(const ModemLines& lines) {
  nlohmann::ordered_json json = {{"event", "modemLines"}};
  json.update(toJson(lines));
  event(json, "modem lines confirmed by the chip: " + describe(lines));
}

// The text doubles as the key for spotting repeats, so it has to show every field the JSON event
// carries. A field added to the JSON alone would have its changes dropped.
void TermOutput::modemStatus(const ModemNotifyItem& item) {
  std::string text = "status:";
  if (item.uptSendFull) {
    text += " send buffer full,";
  }
  if (item.uptSendEmpty) {
    text += " send buffer empty,";
  }
  if (item.modemChange) {
    text += " modem lines changed,";
  }
  text += " CTS " + std::to_string(item.modemCts) + " DSR " + std::to_string(item.modemDsr) +
          " RI " + std::to_string(item.modemRi) + " DCD " + std::to_string(item.modemDcd);
  // The stored text starts empty and a status text begins with "status:", so the first report gets
  // through.
  if (text == lastStatus_) {
    return;
  }
  lastStatus_ = text;
  event({{"event", "status"},
         {"sendBufferFull", item.uptSendFull == 1},
         {"sendBufferEmpty", item.uptSendEmpty == 1},
         {"modemChange", item.modemChange == 1},
         {"cts", item.modemCts == 1},
         {"dsr", item.modemDsr == 1},
         {"ri", item.modemRi == 1},
         {"dcd", item.modemDcd == 1}},
        text);
}

}  // namespace kly::tool
