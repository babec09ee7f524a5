#pragma once

#include "DajoKit/Export.h"
#include "platform/ui/screens/UIViewController.h"

namespace dajokit {

// The height at the top of the screen that content must keep clear: the top safe-area inset
// of the controller's window, or of the key window while the controller is not on screen;
// 0 when there is neither.
DAJOKIT_EXPORT platform::CGFloat topSafeHeight(const platform::UIViewController& controller);

}  // namespace dajokit
