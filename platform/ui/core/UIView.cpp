/*
 * Keeps a tree of views with owning links down and raw pointers up, and runs geometry, painting,
 * touches and input focus over it. A layer reports to its view before and after a change, so both
 * the old and the new area are passed to the hosted window at the root for painting. Layout and
 * display requests only set marks; layoutIfNeeded and displayIfNeeded clear them later, walking
 * down from the view they are called on. Points travel between views through the root's
 * coordinates, and between trees through the screen's.
 */
#include "platform/ui/core/UIView.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/UIGestureRecognizer.h"
#include "platform/ui/core/UIWindow.h"

namespace platform {

namespace {

// Weak, so the focus does not keep a view alive; when its holder is destroyed, nobody has the
// focus.
std::weak_ptr<UIView> firstResponder;

// Shares `delta` among the flexible parts of one axis in proportion to their sizes, or evenly
// when they are all zero.
void resizeAxis(CGFloat& origin, CGFloat& length, CGFloat oldTotal, CGFloat delta, bool flexStart,
                bool flexLength, bool flexEnd) {
  const CGFloat end = oldTotal - origin - length;
  const int count = int{flexStart} + int{flexLength} + int{flexEnd};
  if (count == 0 || delta == 0)
    return;
  // With origin 50, length 100 and an old total of 200, the end margin is 50. If the start and
  // length are flexible and the total grows by 30, the weight is 150, so the origin gains 10 and
  // the length 20. The end margin stays 50.
  const CGFloat weight = (flexStart ? origin : 0) + (flexLength ? length : 0) + (flexEnd ? end : 0);
  auto share = [&](CGFloat part) { return weight > 0 ? delta * part / weight : delta / count; };
  const CGFloat startShare = flexStart ? share(origin) : 0;
  const CGFloat lengthShare = flexLength ? share(length) : 0;
  // The end margin's share is not stored anywhere: it is simply what the new origin and length
  // leave over.
  origin += startShare;
  length += lengthShare;
}

CGRect boundingBox(const CGRect& rect, const std::function<CGPoint(CGPoint)>& map) {
  // All four corners are mapped because a rotation can make any of them the outermost. A quarter
  // turn taking (x, y) to (-y, x) turns {0, 0, 10, 20} into {-20, 0, 20, 10}.
  const CGPoint corners[] = {map({rect.minX(), rect.minY()}), map({rect.maxX(), rect.minY()}),
                             map({rect.minX(), rect.maxY()}), map({rect.maxX(), rect.maxY()})};
  CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const auto& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

UIView::UIView(const CGRect& frame) {
  layer_.setFrame(frame);
  // Attached after the frame is set, so the view gets no change reports while it is being set up.
  layer_.setObserver(this);
}

UIView::UIView(const NSCoder& coder) {
  layer_.setFrame(coder.decode<CGRect>("frame").value_or(CGRect()));
  layer_.setHidden(coder.decode<bool>("hidden").value_or(false));
  layer_.setOpacity(coder.decode<double>("alpha").value_or(1.0));
  userInteractionEnabled_ = coder.decode<bool>("userInteractionEnabled").value_or(true);
  layer_.setObserver(this);
}

UIView::~UIView() {
  // Subviews and recognizers may have other owners and outlive this view. Their raw pointers back
  // to it are cleared here, or later walks up the tree would follow a dangling one.
  layer_.setObserver(nullptr);
  for (const auto& view : subviews_)
    view->superview_ = nullptr;
  for (const auto& recognizer : gestureRecognizers_)
    recognizer->view_ = nullptr;
}

void UIView::setFrame(const CGRect& frame) {
  // Read before the layer changes, since the subviews' old margins are worked out from it. A move
  // that leaves the size alone does not touch the subviews.
  const CGSize oldSize = bounds().size;
  layer_.setFrame(frame);
  if (bounds().size != oldSize)
    resizeSubviews(oldSize);
}

void UIView::setBounds(const CGRect& bounds) {
  const CGSize oldSize = this->bounds().size;
  layer_.setBounds(bounds);
  if (bounds.size != oldSize)
    resizeSubviews(oldSize);
}

void UIView::resizeSubviews(CGSize oldSize) {
  setNeedsLayout();
  if (!autoresizesSubviews_)
    return;
  const CGSize newSize = bounds().size;
  for (const auto& view : subviews_) {
    const auto mask = view->autoresizingMask();
    if (mask == UIViewAutoresizing::none)
      continue;
    CGRect f = view->frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width - oldSize.width,
               contains(mask, UIViewAutoresizing::flexibleLeftMargin),
               contains(mask, UIViewAutoresizing::flexibleWidth),
               contains(mask, UIViewAutoresizing::flexibleRightMargin));
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height - oldSize.height,
               contains(mask, UIViewAutoresizing::flexibleTopMargin),
               contains(mask, UIViewAutoresizing::flexibleHeight),
               contains(mask, UIViewAutoresizing::flexibleBottomMargin));
    // When this changes the subview's size, its own setFrame resizes the next level, so the change
    // runs down the tree.
    view->setFrame(f);
  }
}

UIColor UIView::tintColor() const {
  for (const UIView* v = this; v; v = v->superview_) {
    if (v->tintColor_)
      return *v->tintColor_;
  }
  return {0, 122.0 / 255, 1, 1};
}

void UIView::setTintColor(std::optional<UIColor> color) {
  tintColor_ = color;
  // Everything inside that inherits the colour draws again.
  std::vector<UIView*> pending{this};
  while (!pending.empty()) {
    UIView* view = pending.back();
    pending.pop_back();
    view->setNeedsDisplay();
    // A child with its own colour ends the walk on that branch, as everything below it takes its
    // colour from there or lower.
    for (const auto& child : view->subviews_) {
      if (!child->tintColor_)
        pending.push_back(child.get());
    }
  }
}

std::shared_ptr<UIView> UIView::superview() const {
  return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  // Putting a view under its own descendant would close a loop, and the walks up through
  // `superview_` would never end.
  if (!view || view.get() == this || isDescendantOfView(*view))
    return;
  // `view` may refer into the old superview's list, which removeFromSuperview changes.
  const auto keep = view;  // NOLINT(performance-unnecessary-copy-initialization)
  // Read before detach cuts the link by which the window is found. Using detach rather than
  // removeFromSuperview means a move inside one window sends no notice, and a move between windows
  // sends one.
  const auto formerWindow = keep->window();
  keep->detach();
  subviews_.push_back(keep);
  keep->superview_ = this;
  // Comes after the link is set, because damage looks for the window through it. detach has
  // already reported the old place.
  keep->damage(true);
  if (formerWindow != keep->window())
    keep->tellMovedToWindow();
}

void UIView::tellMovedToWindow() {
  // didMoveToWindow may change the tree. `keep` holds this view through the walk, and the copied
  // list stays valid if a subview's handler adds or removes siblings.
  const auto keep = weak_from_this().lock();
  didMoveToWindow();
  const auto children = subviews_;
  for (const auto& view : children)
    view->tellMovedToWindow();
}

void UIView::removeFromSuperview() {
  if (!superview_)
    return;
  // The superview may hold the last owning pointer; without this one the view could be destroyed
  // inside detach.
  const auto keep = weak_from_this().lock();
  const bool wasInWindow = window() != nullptr;
  detach();
  if (wasInWindow)
    tellMovedToWindow();
}

void UIView::detach() {
  if (!superview_)
    return;
  // Must come before unlinking, while the window and the position in it can still be found.
  damage(true);
  auto& siblings = superview_->subviews_;
  // Erasing drops the superview's ownership, yet `superview_` is written afterwards, so a caller
  // must hold an owning pointer across this call.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const auto& v) { return v.get() == this; }),
                 siblings.end());
  superview_ = nullptr;
}

bool UIView::isDescendantOfView(const UIView& view) const {
  for (const UIView* v = this; v; v = v->superview_) {
    if (v == &view)
      return true;
  }
  return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
  const UIView& top = root();
  if (!dynamic_cast<const UIWindow*>(&top))
    return nullptr;
  // The lock gives null when no shared pointer owns the window, as during its construction or
  // destruction.
  return std::static_pointer_cast<UIWindow>(
      std::const_pointer_cast<UIView>(top.weak_from_this().lock()));
}

const UIView& UIView::root() const {
  const UIView* v = this;
  while (v->superview_)
    v = v->superview_;
  return *v;
}

CGPoint UIView::toRootSpace(CGPoint p) const {
  // Stops below the root, whose own layer is not applied: the result is in the root's coordinates,
  // not the screen's.
  for (const UIView* v = this; v->superview_; v = v->superview_) {
    p = v->layer_.convertToSuperlayer(p);
  }
  return p;
}

CGPoint UIView::fromRootSpace(CGPoint p) const {
  // Links lead only upwards but the conversion must run downwards, so the path is collected first.
  // For root, A, B it holds B, A and is applied as A, then B.
  std::vector<const UIView*> chain;
  for (const UIView* v = this; v->superview_; v = v->superview_)
    chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    p = (*it)->layer_.convertFromSuperlayer(p);
  }
  return p;
}

// Views of different trees meet through their roots' frames, as windows meet on the screen.
CGPoint UIView::toScreen(CGPoint p) const {
  return root().layer_.convertToSuperlayer(toRootSpace(p));
}

CGPoint UIView::fromScreen(CGPoint p) const {
  return fromRootSpace(root().layer_.convertFromSuperlayer(p));
}

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
  if (!view)
    return toRootSpace(point);
  // Within one tree the root's own placement would cancel out, so the screen step is left out.
  if (&view->root() == &root())
    return view->fromRootSpace(toRootSpace(point));
  return view->fromScreen(toScreen(point));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
  if (!view)
    return fromRootSpace(point);
  return view->convertPointToView(point, this);
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
  return boundingBox(rect, [&](CGPoint p) { return convertPointToView(p, view); });
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
  return boundingBox(rect, [&](CGPoint p) { return convertPointFromView(p, view); });
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point) {
  // A view refused here takes its whole subtree with it. That includes subviews reaching outside
  // its bounds, which cannot be hit there even when they are not clipped.
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point)) {
    return nullptr;
  }
  // Goes from last to first because later subviews lie on top.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const auto& view = *it;
    if (auto hit = view->hitTest(view->layer_.convertFromSuperlayer(point)))
      return hit;
  }
  // Needs the view to be owned by a shared pointer; otherwise this throws std::bad_weak_ptr.
  return shared_from_this();
}

bool UIView::pointInside(CGPoint point) const {
  return bounds().containsPoint(point);
}

void UIView::touchesBegan(const UITouch& touch) {
  if (auto next = superview())
    next->touchesBegan(touch);
}

void UIView::touchesMoved(const UITouch& touch) {
  if (auto next = superview())
    next->touchesMoved(touch);
}

void UIView::touchesEnded(const UITouch& touch) {
  if (auto next = superview())
    next->touchesEnded(touch);
}

void UIView::touchesCancelled(const UITouch& touch) {
  if (auto next = superview())
    next->touchesCancelled(touch);
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  if (!recognizer)
    return;
  if (recognizer->view_ && recognizer->view_ != this) {
    recognizer->view_->removeGestureRecognizer(*recognizer);
  }
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) ==
      gestureRecognizers_.end()) {
    gestureRecognizers_.push_back(recognizer);
  }
  recognizer->view_ = this;
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer& recognizer) {
  auto& list = gestureRecognizers_;
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &recognizer; });
  if (it == list.end())
    return;
  (*it)->view_ = nullptr;
  // Done last: this may destroy the recognizer, after which neither the entry nor the parameter
  // could be used.
  list.erase(it);
}

bool UIView::becomeFirstResponder() {
  if (!canBecomeFirstResponder())
    return false;
  auto current = firstResponder.lock();
  if (current.get() == this)
    return true;
  // The holder resigns before the focus moves and may refuse, which leaves the focus where it was.
  // This is also when a text field takes its input view away, before the new holder shows its own.
  if (current && !current->resignFirstResponder())
    return false;
  firstResponder = weak_from_this();
  return true;
}

bool UIView::resignFirstResponder() {
  // Without this check, a view that lacks the focus would take it from the one that has it.
  if (isFirstResponder())
    firstResponder.reset();
  return true;
}

std::shared_ptr<UIView> UIView::currentFirstResponder() {
  return firstResponder.lock();
}

bool UIView::isFirstResponder() const {
  const auto current = firstResponder.lock();
  return current && current.get() == this;
}

UIWindow* UIView::hostedWindow() const {
  auto* window = dynamic_cast<UIWindow*>(const_cast<UIView*>(&root()));
  return window && window->host() ? window : nullptr;
}

CGRect UIView::extent(bool withSubviews) const {
  CGRect area = bounds();
  if (layer_.shadowOpacity() > 0) {
    // With radius 4 the reach is 13. For bounds {0, 0, 100, 50} and offset (0, 2), the shadow's
    // area is {-13, -11, 126, 76}.
    const CGFloat reach = layer_.shadowRadius() * 3 + 1;
    const CGSize offset = layer_.shadowOffset();
    area = CGRectUnion(area,
                       {area.origin.x + offset.width - reach, area.origin.y + offset.height - reach,
                        area.size.width + 2 * reach, area.size.height + 2 * reach});
  }
  // Clipped subviews cannot paint past the bounds, so they add nothing to the area.
  if (!withSubviews || layer_.masksToBounds())
    return area;
  for (const auto& view : subviews_) {
    const CGRect inner = view->extent(true);
    // A subview's extent is in its own coordinates; its layer maps the corners into this view's
    // before they are joined.
    area = CGRectUnion(
        area, boundingBox(inner, [&](CGPoint p) { return view->layer_.convertToSuperlayer(p); }));
  }
  return area;
}

void UIView::damage(bool withSubviews) const {
  // The null view means the root's coordinates, which here are the window's. Clipping by
  // superviews is not considered, so the area may be larger than what shows.
  if (auto* window = hostedWindow())
    window->setNeedsDisplayInRect(convertRectToView(extent(withSubviews), nullptr));
}

void UIView::setNeedsLayout() {
  needsLayout_ = true;
  if (auto* window = hostedWindow())
    window->setNeedsUpdate();
}

void UIView::setNeedsDisplay() {
  needsDisplay_ = true;
  // Only this view's own drawing is stale, so areas covered solely by subviews are left out.
  damage(false);
}

void UIView::layoutIfNeeded() {
  const auto keep = weak_from_this().lock();
  if (needsLayout_) {
    // Cleared before the call, so a request made during layoutSubviews survives for the next pass.
    needsLayout_ = false;
    layoutSubviews();
  }
  // Copied after this view's layout, so subviews it has just added or resized are laid out in the
  // same pass. The copy also keeps the loop valid if a subview's layout changes the list.
  const auto children = subviews_;
  for (const auto& view : children)
    view->layoutIfNeeded();
}

void UIView::draw(const CGRect&) {}

void UIView::displayIfNeeded() {
  if (needsDisplay_) {
    needsDisplay_ = false;
    CGContext context;
    {
      // Makes `context` the current one that draw methods fetch. The inner block ends the scope
      // before the recorded operations go to the layer.
      CGContext::Scope scope(context);
      draw(bounds());
    }
    layer_.setContents(context.operations());
  }
  const auto children = subviews_;
  for (const auto& view : children)
    view->displayIfNeeded();
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion) {
  if (animations)
    animations();
  if (!completion)
    return;
  // The task owns the completion but no view, so the callback must itself hold or check whatever
  // it uses, which may be gone by then.
  RunLoop::main().schedule(seconds(duration),
                           [completion = std::move(completion)] { completion(true); });
}

}  // namespace platform
