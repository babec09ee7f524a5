/*
 * Scans for a set time and prints the advertisers found as a table or as JSON. runScan lets the
 * session gather them, requires that the scan is still running, and passes the list to tableOf or
 * jsonOf, which both take their field texts from fieldsOf. Nothing is printed when that
 * requirement throws, so an empty result stands for a scan that ran and heard nobody.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/TextTable.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/options/Validators.h"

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

// One row for each advertisement field: three fields take three rows, and only the first row
// carries the name, identifier and RSSI. An advertiser without fields still gets one row, with the
// last cell empty.
std::string tableOf(const std::vector<Advertiser>& advertisers) {
  TextTable table({"NAME", "IDENTIFIER", "RSSI", "ADVERTISEMENT"});
  for (const auto& advertiser : advertisers) {
    const auto& peripheral = *advertiser.peripheral;
    const auto fields = fieldsOf(advertiser);
    std::vector<std::string> row = {peripheral.name().value_or("(no name)"),
                                    peripheral.identifier(), std::to_string(advertiser.rssi), ""};
    if (fields.empty()) {
      table.addRow(row);
    }
    for (const auto& [name, text] : fields) {
      row[3].assign(name).append(": ").append(text);
      table.addRow(row);
      row = {"", "", "", ""};
    }
  }
  std::ostringstream out;
  table.print(out);
  // Counts advertisers and not rows. Only exactly one drops the s, so none reads "0 advertisers
  // found".
  out << advertisers.size() << " advertiser" << (advertisers.size() == 1 ? "" : "s") << " found\n";
  return out.str();
}

// A missing name becomes null here, where the table shows a placeholder, so a program can tell it
// from a real name. The fields start as an object so that an advertiser without any gives {} and
// not null.
nlohmann::ordered_json jsonOf(const std::vector<Advertiser>& advertisers) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& advertiser : advertisers) {
    const auto& peripheral = *advertiser.peripheral;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    for (const auto& [name, text] : fieldsOf(advertiser)) {
      fields[name] = text;
    }
    list.push_back({{"name", peripheral.name() ? nlohmann::ordered_json(*peripheral.name())
                                               : nlohmann::ordered_json()},
                    {"identifier", peripheral.identifier()},
                    {"rssi", advertiser.rssi},
                    {"advertisement", fields}});
  }
  return list;
}

void runScan(const ScanOptions& options, CommandContext& context) {
  const auto session = startSession(context);
  const auto central = session->manager().centralManager();
  // Ends early once scanning stops, so a scan that was refused does not sit out the whole time
  // before the check below.
  session->waitFor([&] { return !central->isScanning(); }, platform::seconds(options.seconds));
  // A scan the stack refused or ended found nothing because it did not run.
  session->requireScanning();
  if (context.options.json) {
    auto json = jsonOf(session->advertisers());
    if (context.options.log) {
      // The list stays the document; with the log both go in one object.
      nlohmann::ordered_json document = {{"advertisers", json}};
      addManagerLog(context, document);
      // The top level changes from an array to an object here, so what a reader of the JSON must
      // expect depends on the log option.
      json = document;
    }
    writeOut(json.dump(2) + "\n");
  } else {
    writeOut(tableOf(session->advertisers()));
    printManagerLog(context);
  }
}

void addScanCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] =
      addSubcommand<ScanOptions>(app, chosen, "scan", "List every advertiser found", runScan);
  command->add_option("--seconds", options->seconds, "How long to scan")
      ->check(numberIn(0.1, 600, "seconds"))
      ->capture_default_str();
}

const CommandRegistration registered(10, addScanCommand);

}  // namespace

}  // namespace kly::tool
