#pragma once

#include <memory>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIGestureRecognizer.h"
#include "platform/ui/core/UIGestureRecognizerDelegate.h"
#include "platform/ui/core/UIRectEdge.h"

namespace platform {

// Recognises a finger that goes down near one edge of the window and moves away from it. Its
// delegate may keep it from beginning or from seeing a touch.
class PLATFORM_UI_CORE_EXPORT UIScreenEdgePanGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;

  // How close to the edge the finger must go down, and how far it must move, in points.
  static constexpr CGFloat kEdgeWidth = 20;
  static constexpr CGFloat kMinimumMovement = 10;

  UIRectEdge edges() const { return edges_; }
  void setEdges(UIRectEdge edges) { edges_ = edges; }
  std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  void touchesBegan(const UITouch& touch) override;
  void touchesMoved(const UITouch& touch) override;
  void touchesEnded(const UITouch& touch) override;

 private:
  bool startsAtEdge(const UITouch& touch) const;
  // How far the finger has moved away from the edge.
  CGFloat movementFromEdge(const UITouch& touch) const;

  UIRectEdge edges_ = UIRectEdge::left;
  std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
};

}  // namespace platform
