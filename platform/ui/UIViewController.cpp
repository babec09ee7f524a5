/*
 * Creates a controller's root view on demand; view_ is set before viewDidLoad() runs, so that hook
 * can call view() without loading again.
 */
#include "platform/ui/UIViewController.h"

#include "platform/ui/UIScreen.h"

namespace platform {

std::shared_ptr<UIView> UIViewController::view() {
  if (!view_) {
    loadView();
    if (!view_)
      view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() {
  view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
}

}  // namespace platform
