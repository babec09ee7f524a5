/*
 * Adds the `scan` subcommand, which listens for a set time and lists the advertisers found as a
 * text table or one JSON array. Parsing only stores a run in `chosen`; the scan starts when the
 * caller invokes that with a context. Both printers take their fields from fieldsOf(), so table
 * and JSON carry the same names and texts.
 */
#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "tools/kly/Command.h"
#include "tools/kly/Session.h"
#include "tools/kly/StdoutForData.h"
#include "tools/kly/TextTable.h"

namespace kly::tool {

namespace {

struct ScanOptions {
  double seconds = 2.0;
};

// Advertisement fields as display name and display text, in the map's order.
std::vector<std::pair<std::string, std::string>> fieldsOf(const Advertiser& advertiser) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& [key, value] : advertiser.advertisementData) {
    fields.emplace_back(
        CBAdvertisementData::getAdvertisementDataName(key),
        CBAdvertisementData::getAdvertisementDataStringValue(advertiser.advertisementData, key));
  }
  return fields;
}

void printTable(const std::vector<Advertiser>& advertisers) {
  TextTable table({"NAME", "IDENTIFIER", "RSSI", "ADVERTISEMENT"});
  for (const auto& advertiser : advertisers) {
    const auto& peripheral = *advertiser.peripheral;
    const auto fields = fieldsOf(advertiser);
    std::vector<std::string> row = {peripheral.name().value_or("(no name)"),
                                    peripheral.identifier(), std::to_string(advertiser.rssi), ""};
    if (fields.empty()) {
      // Without fields the loop below adds nothing, so the advertiser gets its single row here.
      table.addRow(row);
    }
    for (const auto& [name, text] : fields) {
      row[3].assign(name).append(": ").append(text);
      table.addRow(row);
      // Only the first field's row carries name, identifier and RSSI; later fields stand below it
      // with those cells blank. Three fields make three rows.
      row = {"", "", "", ""};
    }
  }
  table.print(std::cout);
  std::cout << advertisers.size() << " advertiser" << (advertisers.size() == 1 ? "" : "s")
            << " found\n";
}

void printJson(StdoutForData& out, const std::vector<Advertiser>& advertisers) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& advertiser : advertisers) {
    const auto& peripheral = *advertiser.peripheral;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, text] : fieldsOf(advertiser)) {
      // If two keys share a display name, the later text replaces the earlier one.
      fields[name] = text;
    }
    // A missing name becomes JSON null, where the table shows "(no name)".
    list.push_back({{"name", peripheral.name() ? nlohmann::ordered_json(*peripheral.name())
                                               : nlohmann::ordered_json()},
                    {"identifier", peripheral.identifier()},
                    {"rssi", advertiser.rssi},
                    {"advertisement", fields}});
  }
  out.write(list.dump(2) + "\n");
}

}  // namespace

void addScanCommand(CLI::App& app, CommandRun& chosen) {
  // Shared ownership, because the callback and the stored run use the options after this function
  // has returned.
  auto options = std::make_shared<ScanOptions>();
  auto* command = app.add_subcommand("scan", "List every advertiser found");
  command->add_option("--seconds", options->seconds, "How long to scan")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) {
      // Must exist before the session starts, so that lines printed during startup stay out of the
      // JSON.
      StdoutForData out(context.options.json);
      const auto session = startSession(context);
      // The condition never holds, so this waits out the whole scan time.
      session->waitFor([] { return false; }, platform::seconds(options->seconds));
      if (context.options.json) {
        printJson(out, session->advertisers());
      } else {
        printTable(session->advertisers());
      }
      printManagerLog(context, *session);
    };
  });
}

}  // namespace kly::tool
