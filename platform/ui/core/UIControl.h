#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIControlEvents.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// A view that turns touches into events and sends each event to the actions registered for it.
// The control keeps its targets weakly: the action of a target that is gone is never called,
// and a live target is kept alive while its action runs.
class PLATFORM_UI_CORE_EXPORT UIControl : public UIView {
 public:
  using Action = std::function<void(UIControl& sender)>;

  using UIView::UIView;

  void addTarget(std::weak_ptr<void> target, Action action, UIControlEvents events);
  void sendActionsForControlEvents(UIControlEvents events);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  bool isTracking() const { return tracking_; }

  void touchesBegan(const UITouch& touch) override;
  void touchesMoved(const UITouch& touch) override;
  void touchesEnded(const UITouch& touch) override;
  void touchesCancelled(const UITouch& touch) override;

 private:
  struct TargetAction {
    std::weak_ptr<void> target;
    Action action;
    UIControlEvents events;
  };

  std::vector<TargetAction> targets_;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
};

}  // namespace platform
