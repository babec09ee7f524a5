#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UITouch.h"

namespace platform {

class UIView;

// Watches the touches of its view and of the view's subviews before the views see them, and
// calls its actions when it recognises its gesture.
class PLATFORM_UI_CORE_EXPORT UIGestureRecognizer {
 public:
  enum class State { possible, began, changed, ended, cancelled, failed };
  using Action = std::function<void(UIGestureRecognizer& sender)>;

  UIGestureRecognizer() = default;
  UIGestureRecognizer(std::weak_ptr<void> target, Action action);
  UIGestureRecognizer(const UIGestureRecognizer&) = delete;
  UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;
  virtual ~UIGestureRecognizer() = default;

  // The action runs only while `target` is alive.
  void addTarget(std::weak_ptr<void> target, Action action);

  // Null when not attached or when the view is gone.
  std::shared_ptr<UIView> view() const;
  State state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // When true, a recognised gesture cancels the touch for the views.
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
  CGPoint locationInView(const UIView* view) const;

  virtual void touchesBegan(const UITouch& touch);
  virtual void touchesMoved(const UITouch& touch);
  virtual void touchesEnded(const UITouch& touch);
  virtual void touchesCancelled(const UITouch& touch);
  // Back to `possible` once a touch sequence is over.
  virtual void reset();

 protected:
  // Moves to `state`, calling the actions when it recognises or continues a gesture.
  void setState(State state);

 private:
  friend class UIView;

  struct TargetAction {
    std::weak_ptr<void> target;
    Action action;
  };

  UIView* view_ = nullptr;
  std::vector<TargetAction> targets_;
  State state_ = State::possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  CGPoint lastLocation_;
};

}  // namespace platform
