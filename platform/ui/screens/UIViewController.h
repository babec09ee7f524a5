#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/core/NSCoder.h"
#include "platform/ui/core/UIRectEdge.h"
#include "platform/ui/core/UIView.h"
#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIInterfaceOrientation.h"
#include "platform/ui/screens/UINavigationItem.h"
#include "platform/ui/screens/UIUserInterfaceStyle.h"

namespace platform {

class UINavigationController;

// A screen: owns its root view, made on first use.
class PLATFORM_UI_SCREENS_EXPORT UIViewController
    : public std::enable_shared_from_this<UIViewController> {
 public:
  UIViewController() = default;
  // Made by the app, optionally from a named interface file of a bundle.
  UIViewController(std::optional<std::string> nibName, const std::optional<std::string>& bundle);
  // Made from an interface archive.
  explicit UIViewController(const NSCoder& coder);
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

  // Appearance: called by the container or presenter that shows or hides the view.
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);
  virtual void didReceiveMemoryWarning() {}

  const std::optional<std::string>& nibName() const { return nibName_; }
  // The title also names the screen on the navigation bar.
  const std::optional<std::string>& title() const { return navigationItem_.title(); }
  void setTitle(std::optional<std::string> title) { navigationItem_.setTitle(std::move(title)); }
  UINavigationItem& navigationItem() { return navigationItem_; }

  // The nearest navigation controller holding this screen, if any.
  std::shared_ptr<UINavigationController> navigationController() const;
  // The screen that presented this one, or its container's presenter.
  std::shared_ptr<UIViewController> presentingViewController() const;
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
  // Shows `controller` over this screen (its view over the whole window, when this screen is in
  // one); the transition ends at once in this headless stand-in.
  void present(const std::shared_ptr<UIViewController>& controller, bool animated,
               const std::function<void()>& completion = {});
  // Dismisses what this screen presented or, when it presented nothing, this screen itself.
  void dismiss(bool animated, std::function<void()> completion = {});

  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
  UIRectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
  void setEdgesForExtendedLayout(UIRectEdge edges) { edgesForExtendedLayout_ = edges; }
  bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
  void setExtendedLayoutIncludesOpaqueBars(bool on) { extendedLayoutIncludesOpaqueBars_ = on; }
  UIUserInterfaceStyle overrideUserInterfaceStyle() const { return overrideUserInterfaceStyle_; }
  void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    overrideUserInterfaceStyle_ = style;
  }
  // Asks for the status bar to be drawn again; counted, as there is no status bar to draw.
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarAppearanceUpdates_; }
  int statusBarAppearanceUpdateCount() const { return statusBarAppearanceUpdates_; }

  virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
    return UIInterfaceOrientationMask::allButUpsideDown;
  }
  virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return UIInterfaceOrientation::portrait;
  }

 private:
  friend class UINavigationController;

  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
  std::shared_ptr<UIView> view_;
  std::optional<std::string> nibName_;
  UINavigationItem navigationItem_;
  // Set by the navigation controller holding this screen, cleared when it lets go or dies.
  UINavigationController* navigationParent_ = nullptr;
  std::weak_ptr<UIViewController> presenting_;
  std::shared_ptr<UIViewController> presented_;
  bool hidesBottomBarWhenPushed_ = false;
  UIRectEdge edgesForExtendedLayout_ = UIRectEdge::all;
  bool extendedLayoutIncludesOpaqueBars_ = false;
  UIUserInterfaceStyle overrideUserInterfaceStyle_ = UIUserInterfaceStyle::unspecified;
  int statusBarAppearanceUpdates_ = 0;
};

}  // namespace platform
