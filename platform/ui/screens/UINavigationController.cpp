/*
 * Keeps a stack of screens, shows the top one beneath a shared bar and moves between them. Push,
 * pop and setViewControllers change the stack first and then call transition, which tells the
 * delegate, sends the appearance callbacks, swaps the views, and finishes at once or later on the
 * main run loop. adopt and release keep the raw navigationParent_ of the screens in step with
 * stack_. An edge swipe lays the lower screen under the top one while the finger moves, and ends
 * in an animated pop.
 */
#include "platform/ui/screens/UINavigationController.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UIScreen.h"

namespace platform {

UINavigationController::UINavigationController()
    : UINavigationController(NavigationBarFactory(), ToolbarFactory()) {}

UINavigationController::UINavigationController(const NavigationBarFactory& navigationBarClass,
                                               const ToolbarFactory& toolbarClass)
    : navigationBar_(navigationBarClass ? navigationBarClass() : nullptr),
      toolbar_(toolbarClass ? toolbarClass() : nullptr) {
  // A factory may be absent or return null. The bar is then replaced by a default one, since later
  // code dereferences it unchecked; the toolbar may stay null.
  if (!navigationBar_)
    navigationBar_ = std::make_shared<UINavigationBar>();
  layOutBar();
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
    : UINavigationController() {
  if (rootViewController) {
    // Adopted before the move below empties the pointer. No transition runs; loadView puts this
    // screen's view in place.
    adopt(*rootViewController);
    stack_.push_back(std::move(rootViewController));
  }
}

UINavigationController::UINavigationController(std::optional<std::string> nibName,
                                               const std::optional<std::string>& bundle)
    : UIViewController(std::move(nibName), bundle),
      navigationBar_(std::make_shared<UINavigationBar>()) {
  layOutBar();
}

UINavigationController::UINavigationController(const NSCoder& coder)
    : UIViewController(coder), navigationBar_(std::make_shared<UINavigationBar>()) {
  layOutBar();
}

UINavigationController::~UINavigationController() {
  // Screens can outlive this controller, and their raw parent pointer would dangle.
  for (const auto& controller : stack_)
    controller->navigationParent_ = nullptr;
}

void UINavigationController::layOutBar() {
  navigationBar_->setFrame(
      {0, 0, UIScreen::mainScreen().bounds().size.width, UINavigationBar::kHeight});
  navigationBar_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
}

void UINavigationController::adopt(UIViewController& controller) {
  // A screen sits in one stack at a time, so it leaves its former one, without a transition there.
  // The caller needs a reference of its own, because this drops the former stack's.
  if (controller.navigationParent_ && controller.navigationParent_ != this) {
    auto& former = controller.navigationParent_->stack_;
    std::erase_if(former, [&](const auto& c) { return c.get() == &controller; });
  }
  controller.navigationParent_ = this;
}

void UINavigationController::release(UIViewController& controller) {
  // Call this after the stack has changed. The parent is cleared only if the screen has not been
  // adopted elsewhere meanwhile and is not in the stack, for example pushed again while its pop
  // was still running.
  if (controller.navigationParent_ == this &&
      std::none_of(stack_.begin(), stack_.end(),
                   [&](const auto& c) { return c.get() == &controller; }))
    controller.navigationParent_ = nullptr;
}

void UINavigationController::setViewControllers(Stack controllers) {
  std::erase(controllers, nullptr);
  // Read before the stack is replaced, to compare the old top with the new one.
  const auto from = topViewController();
  for (const auto& controller : controllers)
    adopt(*controller);
  // The new stack is in place before the release loop, so screens in both keep their parent. Going
  // from A, B to B, C clears A's parent only, and the transition runs from B to C.
  auto former = std::exchange(stack_, std::move(controllers));
  for (const auto& controller : former)
    release(*controller);
  if (const auto to = topViewController(); to && to != from)
    transition(from, to, UINavigationControllerOperation::none, false, false);
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  auto top = topViewController();
  if (!top)
    return nullptr;
  if (auto presented = top->presentedViewController())
    return presented;
  return top;
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool animated) {
  // A screen already in the stack is ignored, so the stack holds no duplicates.
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
    return;
  const auto from = topViewController();
  adopt(*controller);
  stack_.push_back(controller);
  transition(from, controller, UINavigationControllerOperation::push, animated, false);
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
  // The bottom screen can't be popped.
  if (stack_.size() < 2)
    return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  // The flag is consumed before transition starts, so a pop made from one of its callbacks does
  // not count as interactive.
  transition(popped, stack_.back(), UINavigationControllerOperation::pop, animated,
             std::exchange(popIsInteractive_, false));
  return popped;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  navigationBar_->setHidden(hidden);
  lastBarChangeAnimated_ = animated;
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to,
                                        UINavigationControllerOperation operation, bool animated,
                                        bool interactive) {
  // Used only for an animated change; an animation supplied by the delegate replaces it with its
  // own duration.
  double duration = kTransitionDuration;
  if (const auto delegate = delegate_.lock()) {
    delegate->navigationControllerWillShowAnimated(*this, *to, animated);
    // The delegate is not asked for an animation when there is no screen to leave, as on a push to
    // an empty stack, or when the whole stack was set.
    if (from && operation != UINavigationControllerOperation::none) {
      if (const auto animation = delegate->navigationControllerAnimationControllerForFromTo(
              *this, operation, *from, *to)) {
        duration = animation->transitionDuration();
        if (interactive)
          delegate->navigationControllerInteractionControllerFor(*this, *animation);
      }
    }
  }
  if (from)
    from->viewWillDisappear(animated);
  // Fetched before viewWillAppear, so the screen's view exists when that callback runs.
  const auto view = to->view();
  to->viewWillAppear(animated);
  navigationBar_->showItemOf(to);
  // Before this controller's own view is loaded, only the callbacks and the bar's item are
  // handled; loadView inserts the top screen later.
  if (const auto& ownView = loadedView()) {
    if (from && from->isViewLoaded())
      from->loadedView()->removeFromSuperview();
    view->setFrame(ownView->bounds());
    ownView->addSubview(view);
    // Adding the bar again brings it in front of the screen just added.
    ownView->addSubview(navigationBar_);
  }

  // The copied pointers keep both screens alive until the end, even a popped one nobody else
  // holds. After a push, release leaves the parent alone because the covered screen is still in
  // the stack. The delegate is locked again since it may have gone during the wait.
  auto finish = [this, from, to, animated] {
    if (from) {
      from->viewDidDisappear(animated);
      release(*from);
    }
    to->viewDidAppear(animated);
    if (const auto delegate = delegate_.lock())
      delegate->navigationControllerDidShowAnimated(*this, *to, animated);
  };
  // Without animation the closing callbacks run before the push or pop returns.
  if (!animated) {
    finish();
    return;
  }
  // A controller released while its transition runs never finishes it.
  RunLoop::main().schedule(seconds(duration),
                           [alive = weak_from_this(), finish = std::move(finish)] {
                             // self also keeps the controller alive while finish, which captured a
                             // raw this, is running.
                             if (const auto self = alive.lock())
                               finish();
                           });
}

void UINavigationController::handlePopGesture(UIGestureRecognizer& gesture) {
  using State = UIGestureRecognizer::State;
  switch (gesture.state()) {
    case State::began:
    case State::changed:
      followSwipe(gesture.locationInView(nullptr).x);
      return;
    case State::ended:
      // Must come before the pop: it works on the top two entries, and the popped view would
      // otherwise keep its shift.
      endSwipe();
      popIsInteractive_ = true;
      popViewController(true);
      // Needed as well as the reset inside popViewController, which returns before reaching it
      // when fewer than two screens are left.
      popIsInteractive_ = false;
      return;
    case State::cancelled:
    case State::failed:
    case State::possible:
      endSwipe();
      return;
  }
}

// The screen below is laid under the top one, which moves right with the finger.
void UINavigationController::followSwipe(CGFloat x) {
  const auto& ownView = loadedView();
  if (!ownView || stack_.size() < 2)
    return;
  const auto top = stack_.back()->view();
  const auto below = stack_[stack_.size() - 2]->view();
  // True on the first move only; later ones just change the shift. The order of adding sets the
  // layers: lower screen, top screen, bar.
  if (below->superview() != ownView) {
    below->setFrame(ownView->bounds());
    ownView->addSubview(below);
    ownView->addSubview(top);
    ownView->addSubview(navigationBar_);
  }
  // The shift is the finger's x itself, not its travel since the start, and stops at 0 on the
  // left.
  top->setTransform(CGAffineTransform::makeTranslation(std::max<CGFloat>(0, x), 0));
}

void UINavigationController::endSwipe() {
  if (stack_.size() < 2 || !loadedView())
    return;
  stack_.back()->view()->setTransform(CGAffineTransform::identity());
  // loadedView, unlike view, does not build a view just to remove it, and the parent check covers
  // a swipe that never laid the lower screen out.
  const auto& below = stack_[stack_.size() - 2]->loadedView();
  if (below && below->superview() == loadedView())
    below->removeFromSuperview();
}

UIInterfaceOrientationMask UINavigationController::supportedInterfaceOrientations() const {
  // The top screen decides about orientation; the base class answers only for an empty stack.
  const auto top = topViewController();
  return top ? top->supportedInterfaceOrientations()
             : UIViewController::supportedInterfaceOrientations();
}

UIInterfaceOrientation UINavigationController::preferredInterfaceOrientationForPresentation()
    const {
  const auto top = topViewController();
  return top ? top->preferredInterfaceOrientationForPresentation()
             : UIViewController::preferredInterfaceOrientationForPresentation();
}

void UINavigationController::loadView() {
  UIViewController::loadView();
  const auto& ownView = loadedView();
  if (const auto top = topViewController()) {
    navigationBar_->showItemOf(top);
    const auto view = top->view();
    // The screen fills the full bounds, so the bar, added after it, covers its top 44 points.
    view->setFrame(ownView->bounds());
    ownView->addSubview(view);
  }
  ownView->addSubview(navigationBar_);
  popGesture_ = std::make_shared<UIScreenEdgePanGestureRecognizer>(
      lifetime(), [this](UIGestureRecognizer& gesture) { handlePopGesture(gesture); });
  ownView->addGestureRecognizer(popGesture_);
}

void UINavigationController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // Appearance callbacks of the whole controller go on to the top screen only; the ones beneath
  // are covered. Changes within the stack are reported by transition instead.
  if (const auto top = topViewController())
    top->viewWillAppear(animated);
}

void UINavigationController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (const auto top = topViewController())
    top->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (const auto top = topViewController())
    top->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  if (const auto top = topViewController())
    top->viewDidDisappear(animated);
}

}  // namespace platform
