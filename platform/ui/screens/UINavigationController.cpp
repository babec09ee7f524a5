/*
 * Keeps a stack of screens and shows the last one together with a navigation bar. Pushes, pops and
 * a replaced top go through transition, which tells the delegate and both screens, swaps the views
 * and, when animated, starts a slide stepped by the main run loop. The stack is updated before
 * transition runs, so delegate calls already see the new top. A back swipe moves the same two
 * views through showSlide without touching the stack, and its end becomes an ordinary pop that
 * goes on from the finger's position.
 */
#include "platform/ui/screens/UINavigationController.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"

namespace platform {

namespace {

// How far the screen below sits to the left while the top one covers it, as a share of the
// width, and how dark it is then.
constexpr CGFloat kBelowOffset = 0.3;
constexpr CGFloat kBelowDimming = 0.1;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);

// The navigation controller's own view: lays the bar and the screens out with it.
class NavigationView : public UIView {
 public:
  NavigationView(const CGRect& frame, std::function<void()> layout)
      : UIView(frame), layout_(std::move(layout)) {}
  void layoutSubviews() override { layout_(); }
  // The status bar's height is read from the window, so the layout must run again once the view
  // joins one.
  void didMoveToWindow() override { setNeedsLayout(); }

 private:
  std::function<void()> layout_;
};

// Slows to a stop, as the platform's transitions do.
CGFloat easeOut(CGFloat t) {
  // The way left shrinks with the cube: at t = 0.5 it is 0.125, so 0.875 of the movement is
  // already done.
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

}  // namespace

UINavigationController::UINavigationController()
    : UINavigationController(NavigationBarFactory(), ToolbarFactory()) {}

UINavigationController::UINavigationController(const NavigationBarFactory& navigationBarClass,
                                               const ToolbarFactory& toolbarClass)
    : navigationBar_(navigationBarClass ? navigationBarClass() : nullptr),
      toolbar_(toolbarClass ? toolbarClass() : nullptr) {
  // A missing factory, or one that returns null, falls back to the standard bar, so the other
  // methods can use `navigationBar_` unchecked. The toolbar may stay null.
  if (!navigationBar_)
    navigationBar_ = std::make_shared<UINavigationBar>();
  layOutBar();
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> rootViewController)
    : UINavigationController() {
  if (rootViewController) {
    // No transition is needed, as this controller has no view yet; loadView adds the top screen's
    // view.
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
  // The stacked controllers may be shared with others and outlive this object, so their pointer
  // back to it is cleared.
  for (const auto& controller : stack_)
    controller->navigationParent_ = nullptr;
}

void UINavigationController::layOutBar() {
  navigationBar_->setFrame(
      {0, 0, UIScreen::mainScreen().bounds().size.width, UINavigationBar::kHeight});
  navigationBar_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
}

CGRect UINavigationController::contentFrame(const UIViewController& controller) const {
  const auto& ownView = loadedView();
  const CGRect area = ownView ? ownView->bounds() : UIScreen::mainScreen().bounds();
  const auto edges = static_cast<std::uint32_t>(controller.edgesForExtendedLayout());
  if ((edges & static_cast<std::uint32_t>(UIRectEdge::top)) != 0)
    return area;
  // A hidden bar gives up its own height but not the status bar's. With a status bar of 20 and a
  // bar of 44 the content starts at 64, or at 20 when the bar is hidden; bounds 667 high then
  // leave 603 or 647.
  const CGFloat top =
      navigationBar_->isHidden() ? navigationBar_->frame().minY() : navigationBar_->frame().maxY();
  return {area.minX(), area.minY() + top, area.size.width, area.size.height - top};
}

void UINavigationController::layOutContent() {
  const auto& ownView = loadedView();
  if (!ownView)
    return;
  const auto window = ownView->window();
  const CGFloat statusBar = window ? window->safeAreaInsets().top : 0;
  navigationBar_->setFrame({0, statusBar, ownView->bounds().size.width, UINavigationBar::kHeight});
  navigationBar_->setStatusBarHeight(statusBar);
  for (const auto& controller : stack_) {
    const auto& view = controller->loadedView();
    // Screens without a view are not made to load one, and those outside the hierarchy get their
    // frame when they are next put into it.
    if (view && view->superview() == ownView)
      view->setFrame(contentFrame(*controller));
  }
}

void UINavigationController::adopt(UIViewController& controller) {
  if (controller.navigationParent_ && controller.navigationParent_ != this) {
    auto& former = controller.navigationParent_->stack_;
    // A controller sits in one stack at a time, so it leaves the former one first. That drops a
    // reference, so the caller must hold its own.
    std::erase_if(former, [&](const auto& c) { return c.get() == &controller; });
  }
  controller.navigationParent_ = this;
}

void UINavigationController::release(UIViewController& controller) {
  // Leaves the pointer alone when another navigation controller has adopted the screen or when it
  // is still in this stack. The second case occurs after a push, whose covered screen stays, and
  // when a popped screen is pushed again before the finish of its pop runs.
  if (controller.navigationParent_ == this &&
      std::none_of(stack_.begin(), stack_.end(),
                   [&](const auto& c) { return c.get() == &controller; }))
    controller.navigationParent_ = nullptr;
}

void UINavigationController::setViewControllers(Stack controllers) {
  std::erase(controllers, nullptr);
  const auto from = topViewController();
  for (const auto& controller : controllers)
    adopt(*controller);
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
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
    return;
  const auto from = topViewController();
  adopt(*controller);
  stack_.push_back(controller);
  transition(from, controller, UINavigationControllerOperation::push, animated, false);
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
  if (stack_.size() < 2)
    return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  // The flag is read and reset before the transition starts, so a pop made from within a delegate
  // call does not count as interactive.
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
  double duration = kTransitionDuration;
  if (const auto delegate = delegate_.lock()) {
    delegate->navigationControllerWillShowAnimated(*this, *to, animated);
    if (from && operation != UINavigationControllerOperation::none) {
      // The delegate's animation decides only how long the transition takes; the movement stays
      // the built-in slide.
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
  const auto view = to->view();
  to->viewWillAppear(animated);
  navigationBar_->showItemOf(to);
  if (const auto& ownView = loadedView()) {
    // A slide still running is brought to its end first, which removes its leaving view and clears
    // the transforms before frames are set. A swipe does not use `slide_`, so the offset it left
    // on the top screen survives for the pop below.
    endSlide();
    view->setFrame(contentFrame(*to));
    const auto leaving = from && from->isViewLoaded() ? from->loadedView() : nullptr;
    const bool slides = animated && leaving && operation != UINavigationControllerOperation::none;
    if (slides && operation == UINavigationControllerOperation::push) {
      ownView->addSubview(view);
      ownView->addSubview(navigationBar_);
      slide(view, leaving, 1, 0, duration, [leaving] { leaving->removeFromSuperview(); });
    } else if (slides) {
      // A pop goes on from wherever a back swipe left the top screen.
      const CGFloat width = std::max<CGFloat>(1, ownView->bounds().size.width);
      // A swipe released at 150 of a width of 375 starts the pop at 0.4, and the slide then takes
      // 0.6 of the duration. Without a swipe the start is 0.
      const CGFloat start = std::clamp<CGFloat>(leaving->transform().tx / width, 0, 1);
      ownView->addSubview(view);
      ownView->addSubview(leaving);
      ownView->addSubview(navigationBar_);
      slide(leaving, view, start, 1, duration * (1 - start),
            [leaving] { leaving->removeFromSuperview(); });
    } else {
      if (leaving)
        leaving->removeFromSuperview();
      ownView->addSubview(view);
      ownView->addSubview(navigationBar_);
    }
  }

  // Both screens are captured by shared pointer, so a popped one lives until it has been told that
  // it disappeared. Only then does release cut its link to this controller.
  auto finish = [this, from, to, animated] {
    if (from) {
      from->viewDidDisappear(animated);
      release(*from);
    }
    to->viewDidAppear(animated);
    if (const auto delegate = delegate_.lock())
      delegate->navigationControllerDidShowAnimated(*this, *to, animated);
  };
  if (!animated) {
    finish();
    return;
  }
  // A controller released while its transition runs never finishes it.
  RunLoop::main().schedule(seconds(duration),
                           [alive = weak_from_this(), finish = std::move(finish)] {
                             if (const auto self = alive.lock())
                               finish();
                           });
}

// `p` is the share of the width by which `top` has moved right: at 0 it covers `below`, at 1 it is
// off the screen. At p = 0.125 and a width of 400, `top` is shifted by 50, `below` by -105, and
// the dimming has an alpha of 0.0875.
void UINavigationController::showSlide(UIView& top, UIView& below, CGFloat p) {
  const CGFloat width = top.bounds().size.width;
  top.setTransform(CGAffineTransform::makeTranslation(p * width, 0));
  top.layer().setShadowOpacity(p > 0 && p < 1 ? 0.25F : 0);
  top.layer().setShadowRadius(3);
  top.layer().setShadowOffset({-2, 0});
  below.setTransform(CGAffineTransform::makeTranslation(-(1 - p) * kBelowOffset * width, 0));
  if (!dimming_) {
    dimming_ = std::make_shared<UIView>();
    dimming_->setBackgroundColor(UIColor::blackColor());
    dimming_->setUserInteractionEnabled(false);
  }
  if (const auto& ownView = loadedView(); ownView && below.superview() == ownView) {
    dimming_->setFrame(below.frame());
    dimming_->setAlpha((1 - p) * kBelowDimming);
    // The order is set up once per slide; later frames find the dimming in place. endSlide and
    // endSwipe take it out, so the next slide orders the views anew.
    if (dimming_->superview() != ownView) {
      // Between the two screens.
      dimming_->removeFromSuperview();
      const auto keepTop = top.shared_from_this();
      ownView->addSubview(dimming_);
      ownView->addSubview(keepTop);
      ownView->addSubview(navigationBar_);
    }
  }
}

void UINavigationController::slide(std::shared_ptr<UIView> top, std::shared_ptr<UIView> below,
                                   CGFloat from, CGFloat to, double duration,
                                   std::function<void()> done) {
  slide_ = Slide{std::move(top), std::move(below), from, to, RunLoop::main().clock().now(),
                 duration,       std::move(done)};
  showSlide(*slide_->top, *slide_->below, from);
  stepSlide();
}

void UINavigationController::stepSlide() {
  if (!slide_)
    return;
  const double elapsed =
      std::chrono::duration<double>(RunLoop::main().clock().now() - slide_->start).count();
  const CGFloat t = slide_->duration > 0 ? std::min(1.0, elapsed / slide_->duration) : 1;
  if (t >= 1) {
    endSlide();
    return;
  }
  showSlide(*slide_->top, *slide_->below, slide_->from + (slide_->to - slide_->from) * easeOut(t));
  // Each step schedules the next one, and the weak pointer ends the chain when the controller is
  // gone.
  RunLoop::main().schedule(kFrameInterval, [alive = weak_from_this()] {
    if (const auto self = alive.lock())
      std::static_pointer_cast<UINavigationController>(self)->stepSlide();
  });
}

// Puts both screens back in place, as at the end of a transition.
void UINavigationController::endSlide() {
  if (!slide_)
    return;
  // Emptied before anything else runs, so that a call to endSlide from `done` finds no slide and
  // returns. The local value keeps both views alive meanwhile.
  auto ending = std::exchange(slide_, std::nullopt);
  for (const auto& view : {ending->top, ending->below}) {
    view->setTransform(CGAffineTransform::identity());
    view->layer().setShadowOpacity(0);
  }
  if (dimming_)
    dimming_->removeFromSuperview();
  if (ending->done)
    ending->done();
}

void UINavigationController::handlePopGesture(UIGestureRecognizer& gesture) {
  using State = UIGestureRecognizer::State;
  switch (gesture.state()) {
    case State::began:
    case State::changed:
      followSwipe(gesture.locationInView(nullptr).x);
      return;
    case State::ended:
      // Set around the pop so that its transition counts as interactive. It is cleared again here
      // because popViewController returns early, without reading it, when only the root is left.
      popIsInteractive_ = true;
      popViewController(true);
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
  // The stack stays as it is during a swipe and no appearance calls are made, so giving the swipe
  // up only means undoing the views in endSwipe.
  const auto top = stack_.back()->view();
  const auto below = stack_[stack_.size() - 2]->view();
  if (below->superview() != ownView) {
    below->setFrame(contentFrame(*stack_[stack_.size() - 2]));
    ownView->addSubview(below);
    ownView->addSubview(top);
    ownView->addSubview(navigationBar_);
  }
  const CGFloat width = std::max<CGFloat>(1, ownView->bounds().size.width);
  showSlide(*top, *below, std::clamp<CGFloat>(x / width, 0, 1));
}

// The swipe given up: the top screen back in place, the one below gone.
void UINavigationController::endSwipe() {
  if (stack_.size() < 2 || !loadedView())
    return;
  const auto top = stack_.back()->view();
  top->setTransform(CGAffineTransform::identity());
  top->layer().setShadowOpacity(0);
  if (dimming_)
    dimming_->removeFromSuperview();
  // loadedView does not create the view, so a lower screen that has none is not made to load one
  // just to be removed.
  const auto& below = stack_[stack_.size() - 2]->loadedView();
  if (below && below->superview() == loadedView()) {
    below->setTransform(CGAffineTransform::identity());
    below->removeFromSuperview();
  }
}

UIInterfaceOrientationMask UINavigationController::supportedInterfaceOrientations() const {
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
  setView(std::make_shared<NavigationView>(UIScreen::mainScreen().bounds(),
                                           [this] { layOutContent(); }));
  const auto& ownView = loadedView();
  if (const auto top = topViewController()) {
    navigationBar_->showItemOf(top);
    const auto view = top->view();
    view->setFrame(contentFrame(*top));
    ownView->addSubview(view);
  }
  // The bar goes in last, to lie above the screen. No appearance calls are made here: they reach
  // the top screen through the overrides below.
  ownView->addSubview(navigationBar_);
  popGesture_ = std::make_shared<UIScreenEdgePanGestureRecognizer>(
      lifetime(), [this](UIGestureRecognizer& gesture) { handlePopGesture(gesture); });
  ownView->addGestureRecognizer(popGesture_);
}

void UINavigationController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // Passed on to the top screen alone, after the base class; a screen beneath gets its calls from
  // transition when it comes to the top.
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
