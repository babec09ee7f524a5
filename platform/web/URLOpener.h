#pragma once

#include <functional>

#include "platform/web/Export.h"
#include "platform/web/NSURL.h"

namespace platform {

// Hands addresses to the system: the desktop's opener by default, or whatever handler the app
// (or a test) installs in its place. Main thread only.
class PLATFORM_WEB_EXPORT URLOpener {
 public:
  using Handler = std::function<void(const NSURL& url)>;

  static void open(const NSURL& url);

  // Installs `handler`; an empty one puts the desktop's opener back. Returns the handler that
  // was installed before (empty for the desktop's opener).
  static Handler setHandler(Handler handler);

  // Starts `xdg-open` with the URL as its only argument, without a shell, and reaps it in the
  // background. Relative references are not opened: the desktop would read them as file names.
  static void openWithDesktop(const NSURL& url);
};

}  // namespace platform
