#pragma once

#include <filesystem>
#include <string>

#include "tools/sim-world/SimSettings.h"

namespace CLI {
class App;
}

namespace klyapp {

// The app's command line: the Bluetooth stack, as kly chooses it, and the simulated chips'
// options for the default one.
struct AppOptions {
  std::string backend = "sim";
  std::string adapter;
  kly::tool::SimSettings sim;
  // The folder whose files the terminal sends; the working folder unless given.
  std::filesystem::path files = std::filesystem::current_path();
  bool debug = false;
  bool desktop = false;
};

void addAppOptions(CLI::App& app, AppOptions& options);

}  // namespace klyapp
