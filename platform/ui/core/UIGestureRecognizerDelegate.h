#pragma once

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIGestureRecognizer.h"
#include "platform/ui/core/UIPress.h"

namespace platform {

// Decides whether a recognizer may start and which touches and presses it sees.
class PLATFORM_UI_CORE_EXPORT UIGestureRecognizerDelegate {
 public:
  virtual ~UIGestureRecognizerDelegate() = default;

  virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
  virtual bool gestureRecognizerShouldReceive(UIGestureRecognizer&, const UITouch&) { return true; }
  virtual bool gestureRecognizerShouldReceive(UIGestureRecognizer&, const UIPress&) { return true; }
};

}  // namespace platform
