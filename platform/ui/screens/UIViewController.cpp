/*
 * Loads a screen's view on demand and links screens that present one another. The presenter owns
 * the presented screen through presented_, while presenting_ points back weakly, so the pair forms
 * no ownership cycle. present sets both links and dismiss clears both. A screen inside a
 * navigation controller finds its presenter through that container.
 */
#include "platform/ui/screens/UIViewController.h"

#include <utility>

#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/UINavigationController.h"

namespace platform {

UIViewController::UIViewController(std::optional<std::string> nibName,
                                   const std::optional<std::string>&)
    : nibName_(std::move(nibName)) {}

UIViewController::UIViewController(const NSCoder&) {}

std::shared_ptr<UIView> UIViewController::view() {
  if (!view_) {
    loadView();
    // An override of loadView may set no view; a plain one then stands in, so callers never get
    // null.
    if (!view_)
      view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    // view_ is set by now, so viewDidLoad can call view() without starting another load.
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() {
  view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
}

void UIViewController::viewWillAppear(bool) {}
void UIViewController::viewDidAppear(bool) {}
void UIViewController::viewWillDisappear(bool) {}
void UIViewController::viewDidDisappear(bool) {}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  if (!navigationParent_)
    return nullptr;
  // Locking gives null when no shared_ptr owns the container any more, for instance during its
  // destruction.
  return std::static_pointer_cast<UINavigationController>(
      navigationParent_->weak_from_this().lock());
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
  if (auto presenting = presenting_.lock())
    return presenting;
  if (const auto parent = navigationController())
    return parent->presentingViewController();
  return nullptr;
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool animated,
                               const std::function<void()>& completion) {
  // A screen presents one other at a time and has one presenter; otherwise nothing happens and
  // completion is not called.
  if (!controller || presented_ || controller->presenting_.lock())
    return;
  controller->presenting_ = weak_from_this();
  presented_ = controller;
  const auto view = controller->view();
  // Shown over the whole window of the presenting screen, when it has one.
  if (const auto window = view_ ? view_->window() : nullptr) {
    view->setFrame(window->bounds());
    window->addSubview(view);
  }
  controller->viewWillAppear(animated);
  controller->viewDidAppear(animated);
  if (completion)
    completion();
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
  if (!presented_) {
    if (const auto presenting = presentingViewController())
      presenting->dismiss(animated, std::move(completion));
    return;
  }
  // The local keeps the screen alive through the calls below, after presented_ has let go of it.
  const auto presented = std::exchange(presented_, nullptr);
  presented->viewWillDisappear(animated);
  if (const auto& view = presented->loadedView(); view && view->window())
    view->removeFromSuperview();
  presented->viewDidDisappear(animated);
  // Cleared before completion runs, so completion can present the same screen again.
  presented->presenting_.reset();
  if (completion)
    completion();
}

}  // namespace platform
