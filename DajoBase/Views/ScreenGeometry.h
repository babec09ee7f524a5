#pragma once

#include <memory>

#include "DajoBase/Export.h"
#include "platform/ui/core/UIWindow.h"

namespace dajo {

// The main screen's size and the key window, each taken at its first use (safe when first
// uses race) and kept for the life of the process: later rotations, screen changes or key
// windows are not seen.
DAJOBASE_EXPORT platform::CGFloat screenWidth();
DAJOBASE_EXPORT platform::CGFloat screenHeight();
// The key window at first use. Without one, a window covering the main screen is made and
// kept instead (not made key), so that the value is always present.
DAJOBASE_EXPORT std::shared_ptr<platform::UIWindow> mainWindow();

}  // namespace dajo
