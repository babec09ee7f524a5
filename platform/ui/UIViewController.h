#pragma once

#include <memory>

#include "platform/ui/UIView.h"

namespace platform {

// A screen: owns its root view, made on first use.
class UIViewController : public std::enable_shared_from_this<UIViewController> {
 public:
  UIViewController() = default;
  UIViewController(const UIViewController&) = delete;
  UIViewController& operator=(const UIViewController&) = delete;
  virtual ~UIViewController() = default;

  // Expires when the controller is destroyed; a weak target for actions.
  std::weak_ptr<void> lifetime() const { return lifetime_; }

  // Loads the view (loadView, then viewDidLoad) on first use.
  std::shared_ptr<UIView> view();
  void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
  bool isViewLoaded() const { return view_ != nullptr; }
  // The view when loaded, without loading it.
  const std::shared_ptr<UIView>& loadedView() const { return view_; }

  // Makes a plain view the size of the main screen.
  virtual void loadView();
  virtual void viewDidLoad() {}

 private:
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  std::shared_ptr<UIView> view_;
};

}  // namespace platform
