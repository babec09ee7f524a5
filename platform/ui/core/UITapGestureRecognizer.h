#pragma once

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIGestureRecognizer.h"

namespace platform {

// Recognises a touch that lifts close to where it went down.
class PLATFORM_UI_CORE_EXPORT UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;

  // How far a finger may wander and still tap, in points.
  static constexpr CGFloat kAllowableMovement = 10;

  void touchesMoved(const UITouch& touch) override;
  void touchesEnded(const UITouch& touch) override;
};

}  // namespace platform
