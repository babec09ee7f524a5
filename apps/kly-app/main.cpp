// kly-app: the app for the BX726 bridge chips, in a window of the desktop.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "DajoBase/DajoLog.h"
#include "apps/kly-app/AppOptions.h"
#include "apps/kly-app/KlyApp.h"
#include "platform/bluetooth/CBBackendRegistry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/host/gtk/GtkWindowHost.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace {

// Where the app's images and help page are: beside the installed program, else in the build
// and source trees it was built from.
struct Resources {
  std::filesystem::path images;
  std::filesystem::path help;
};

Resources findResources() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto installed = self.parent_path().parent_path() / "share" / "kly-app";
  if (!error && std::filesystem::exists(installed / "help.html")) {
    return {installed / "images", installed / "help.html"};
  }
  return {KLY_APP_BUILD_IMAGES, std::filesystem::path(KLY_APP_SOURCE_RESOURCES) / "help.html"};
}

void report(const std::string& line) {
  std::fprintf(stderr, "kly-app: %s\n", line.c_str());
  std::fflush(stderr);
}

// The Bluetooth stack chosen by name, as kly chooses it; false (and said why) when there is none.
bool installBackend(const klyapp::AppOptions& options) {
  platform::CBBackendSettings settings{options.adapter, {}};
  if (options.backend == kly::tool::SimulatedRadio::backendName) {
    settings.extra = options.sim;
  }
  try {
    auto backend = platform::makeBackend(options.backend, settings);
    if (!backend) {
      report("no Bluetooth backend named " + options.backend);
      return false;
    }
    platform::setDefaultBackend(std::move(backend));
  } catch (const std::runtime_error& e) {
    report(std::string("no Bluetooth stack: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli("kly-app: find, connect to and talk to BX726 bridge chips", "kly-app");
  klyapp::AppOptions options;
  klyapp::addAppOptions(cli, options);
  CLI11_PARSE(cli, argc, argv);

  dajo::logSetup();
  if (!installBackend(options)) {
    return 13;
  }
  kly::KLYBLEManager::getInstance()->setIsDebug(options.debug);
  platform::SecretStore::setSettings(
      {platform::SecretStoreSettings::Backend::automatic, {}, "kly-app"});
  const Resources resources = findResources();
  platform::UIImage::addResourceDirectory(resources.images);

  auto window = std::make_shared<platform::UIWindow>();
  const auto app = klyapp::KlyApp::create(window, {report, resources.help, options.files});
  std::string error;
  auto host = platform::GtkWindowHost::open(
      window,
      {"KLY bridge",
       {375, 667},
       options.desktop ? platform::WindowHost::Frame::desktop : platform::WindowHost::Frame::phone,
       true},
      &error);
  if (!host) {
    report("no window: " + error);
    return 1;
  }
  report("window open; backend " + options.backend);
  platform::RunLoop::main().run();
  report("window closed");
  return 0;
}
