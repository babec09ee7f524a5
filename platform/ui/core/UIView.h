#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/core/CALayer.h"
#include "platform/ui/core/Export.h"
#include "platform/ui/core/NSCoder.h"
#include "platform/ui/core/UITouch.h"
#include "platform/ui/core/UIViewAutoresizing.h"
#include "platform/ui/core/UIViewContentMode.h"

namespace platform {

class UIGestureRecognizer;
class UIWindow;

// A rectangle on screen with subviews. Views are shared objects; a view owns its subviews and
// gesture recognizers, and knows its superview without owning it. All calls on the main thread.
class PLATFORM_UI_CORE_EXPORT UIView : public std::enable_shared_from_this<UIView>,
                                       private CALayer::Observer {
 public:
  explicit UIView(const CGRect& frame = {});
  // Reads "frame", "hidden", "alpha" and "userInteractionEnabled" when present.
  explicit UIView(const NSCoder& coder);
  UIView(const UIView&) = delete;
  UIView& operator=(const UIView&) = delete;
  virtual ~UIView();

  // Expires when the view is destroyed; a weak target for actions, usable in constructors.
  std::weak_ptr<void> lifetime() const { return lifetime_; }

  virtual CGRect frame() const { return layer_.frame(); }
  virtual void setFrame(const CGRect& frame);
  CGRect bounds() const { return layer_.bounds(); }
  virtual void setBounds(const CGRect& bounds);
  CGPoint center() const { return layer_.position(); }
  void setCenter(CGPoint center) { layer_.setPosition(center); }
  CGAffineTransform transform() const { return layer_.affineTransform(); }
  void setTransform(const CGAffineTransform& t) { layer_.setAffineTransform(t); }
  CALayer& layer() { return layer_; }
  const CALayer& layer() const { return layer_; }

  // Null when the view has none, or while the superview is being built or torn down.
  std::shared_ptr<UIView> superview() const;
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  // Moves `view` here from any former superview, on top of the others. Adding a view to
  // itself or to one of its own subviews is ignored.
  void addSubview(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();
  bool isDescendantOfView(const UIView& view) const;
  std::shared_ptr<UIWindow> window() const;

  bool isHidden() const { return layer_.isHidden(); }
  void setHidden(bool hidden) { layer_.setHidden(hidden); }
  CGFloat alpha() const { return layer_.opacity(); }
  void setAlpha(CGFloat alpha) { layer_.setOpacity(alpha); }
  const std::optional<UIColor>& backgroundColor() const { return layer_.backgroundColor(); }
  virtual void setBackgroundColor(std::optional<UIColor> color) {
    layer_.setBackgroundColor(color);
  }
  bool clipsToBounds() const { return layer_.masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
  // The colour of template images and of the controls' highlights: the view's own, else its
  // superview's, else the system blue.
  UIColor tintColor() const;
  void setTintColor(std::optional<UIColor> color);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(UIViewAutoresizing mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }

  // A null view stands for the window (or, outside a window, the topmost superview).
  CGPoint convertPointToView(CGPoint point, const UIView* view) const;
  CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
  CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
  CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

  // The deepest visible, interactive view under `point` (in this view's coordinates).
  virtual std::shared_ptr<UIView> hitTest(CGPoint point);
  virtual bool pointInside(CGPoint point) const;

  // Touch delivery; by default a view passes its touches on to its superview.
  virtual void touchesBegan(const UITouch& touch);
  virtual void touchesMoved(const UITouch& touch);
  virtual void touchesEnded(const UITouch& touch);
  virtual void touchesCancelled(const UITouch& touch);

  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  void removeGestureRecognizer(const UIGestureRecognizer& recognizer);
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The view that has the input focus, or null.
  static std::shared_ptr<UIView> currentFirstResponder();

  void setNeedsLayout();
  // Lays out this view when marked, then its subviews.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}

  // Draws into the current graphics context; `rect` is the area to draw, the bounds here.
  virtual void draw(const CGRect& rect);
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Records the drawing of every marked view of this tree into its layer's contents.
  void displayIfNeeded();

  // Called on the view and its subviews after they have come into a window, left one or moved
  // to another.
  virtual void didMoveToWindow() {}

  // Called once the view has been loaded from an interface description.
  virtual void awakeFromNib() {}

  // Runs `animations` now (the properties take their final values at once) and calls
  // `completion` with true once `duration` seconds have passed on the main run loop's clock.
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = {});

 private:
  void layerWillChange() override { damage(true); }
  void layerDidChange() override { damage(true); }
  // Tells a hosted window that the area this view covers (with its subviews when asked) must
  // be painted again.
  void damage(bool withSubviews) const;
  // The window at the root of this tree when a host shows it; null otherwise.
  UIWindow* hostedWindow() const;
  // The area the view paints in its own coordinates: its bounds and shadow, and with
  // `withSubviews` those of the subviews it does not clip.
  CGRect extent(bool withSubviews) const;
  void resizeSubviews(CGSize oldSize);
  void tellMovedToWindow();
  // Leaves the superview without telling anyone of a window change.
  void detach();
  CGPoint toRootSpace(CGPoint p) const;
  CGPoint fromRootSpace(CGPoint p) const;
  const UIView& root() const;
  CGPoint toScreen(CGPoint p) const;
  CGPoint fromScreen(CGPoint p) const;

  CALayer layer_;
  std::optional<UIColor> tintColor_;
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  // Cleared by the superview when it lets go of this view or is destroyed.
  UIView* superview_ = nullptr;
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
  bool userInteractionEnabled_ = true;
  bool autoresizesSubviews_ = true;
  UIViewAutoresizing autoresizingMask_ = UIViewAutoresizing::none;
  UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
};

}  // namespace platform
