#pragma once

#include <memory>

#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIViewController.h"

namespace platform {

// Shows the controller's view (loading it) over the whole window in place of the screen shown
// before; the window keeps the controller alive while it shows it. Null shows no screen.
PLATFORM_UI_SCREENS_EXPORT void setRootViewController(
    UIWindow& window, const std::shared_ptr<UIViewController>& controller);

}  // namespace platform
