#include "apps/kly-app/AppOptions.h"

#include <CLI/CLI.hpp>

#include "platform/bluetooth/CBBackendRegistry.h"

namespace klyapp {

void addAppOptions(CLI::App& app, AppOptions& options) {
  std::vector<std::string> names;
  std::string help = "Bluetooth backend:";
  for (const auto& backend : platform::registeredBackends()) {
    names.push_back(backend.name);
    help += " " + backend.name + " (" + backend.summary + ")";
  }
  app.add_option("--backend", options.backend, help)
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  app.add_option("--adapter", options.adapter,
                 "bluez: the adapter to use (hci0, hci1 ...); the first by default");
  app.add_option("--files", options.files, "The folder whose files the terminal sends")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--debug", options.debug,
               "The manager's messages as console lines on standard error");
  app.add_flag("--desktop", options.desktop,
               "A desktop window without the phone's status bar at the top");
  kly::tool::addSimOptions(app, options.sim);
}

}  // namespace klyapp
