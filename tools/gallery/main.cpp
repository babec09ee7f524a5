// Paints the app base's views in the states worth seeing, one PNG each, and a contact sheet.
//   dajo-gallery OUTDIR  (dajo-gallery --help)
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "DajoBase/Views/ScreenGeometry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"
#include "tools/gallery/Scenes.h"

namespace {

constexpr const char* kUsage =
    "usage: dajo-gallery OUTDIR\n"
    "Paints the app base's views in their states into OUTDIR, one PNG each at 2x, with an\n"
    "index.html contact sheet.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A folder whose name starts with a dash is given after "--", as with other tools.
  const bool afterDashes = argc == 3 && first == "--";
  if (!(argc == 2 && !first.starts_with("-")) && !afterDashes) {
    if (first.starts_with("-") && first != "--")
      std::fprintf(stderr, "dajo-gallery: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path out = argv[afterDashes ? 2 : 1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "dajo-gallery: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  // The screens' lifetime lines are of no use here.
  spdlog::set_level(spdlog::level::off);
  // Overlays and transitions wait on virtual time, so each picture shows a settled moment.
  platform::Clock::setCurrent(std::make_shared<platform::VirtualClock>());
  platform::UIScreen::mainScreen().setBounds({0, 0, 375, 667});
  platform::UIScreen::mainScreen().setScale(2);
  platform::UIImage::addResourceDirectory(DAJO_GALLERY_IMAGES);
  auto window = std::make_shared<platform::UIWindow>();
  window->makeKeyAndVisible();
  dajo::mainWindow();  // the popup menu's window from now on

  gallery::Gallery gallery(out, 2);
  const bool ok = gallery::popupMenuScenes(gallery) && gallery::keyboardScenes(gallery) &&
                  gallery::listScenes(gallery) && gallery::screenScenes(gallery) &&
                  gallery.writeIndex();
  if (!ok) {
    std::fprintf(stderr, "dajo-gallery: cannot write into %s\n", out.c_str());
    return 1;
  }
  std::printf("%zu pictures and index.html in %s\n", gallery.pictures().size(), out.c_str());
  return 0;
}
