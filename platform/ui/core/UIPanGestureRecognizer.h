#pragma once

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIGestureRecognizer.h"

namespace platform {

// Recognises a finger moving beyond a few points, then reports every move until it lifts.
class PLATFORM_UI_CORE_EXPORT UIPanGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;

  // How far a finger moves before the pan begins, in points.
  static constexpr CGFloat kMinimumMovement = 10;

  // How far the finger has moved since it went down, in window points.
  CGPoint translation() const { return translation_; }

  void touchesBegan(const UITouch& touch) override;
  void touchesMoved(const UITouch& touch) override;
  void touchesEnded(const UITouch& touch) override;
  void reset() override;

 private:
  CGPoint translation_;
};

}  // namespace platform
