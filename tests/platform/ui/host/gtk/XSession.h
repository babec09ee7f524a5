#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/core/UIColor.h"
#include "tests/support/Sanitizers.h"

namespace testing_support {

// A real X server for the window tests: an Xvfb of the program's own, else the one in DISPLAY. The
// programs that drive and read it (xdotool, ImageMagick's import) run as children while the main
// run loop turns, so the window under test keeps answering.
class XSession {
 public:
  // Empty when it is ready; else why not (no DISPLAY and no Xvfb, a missing program). The
  // server is started once and stopped when the program ends.
  static std::string start();
  // True in a ThreadSanitizer build, which cannot follow GLib's own locks in GTK's and
  // WebKit's threads: the window tests are skipped there, under CI too.
  static constexpr bool unfollowable() { return testing_support::builtWithThreadSanitizer(); }

  // Runs `program args...` to its end, the main run loop turning meanwhile (at most 20 s).
  // Gives its standard output; fails the test when it cannot run or exits non-zero.
  static std::string run(const std::vector<std::string>& command);
  // Turns the main run loop until `done` or 5 s.
  static bool turnUntil(const std::function<bool()>& done);
  // Lets the window paint what is pending: the loop turns for `frames` frames (~16 ms each).
  static void settle(int frames = 6);

 private:
  static std::string startOnce();
  static void stop();
};

// A screenshot of the X window named `title`, read back from the server.
class Screenshot {
 public:
  explicit Screenshot(const std::string& windowTitle);
  int width() const;
  int height() const;
  platform::UIColor pixel(int x, int y) const;
  bool valid() const { return surface_ != nullptr; }
  void writePNG(const std::filesystem::path& path) const;

 private:
  struct Release {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  std::unique_ptr<cairo_surface_t, Release> surface_;
};

}  // namespace testing_support
