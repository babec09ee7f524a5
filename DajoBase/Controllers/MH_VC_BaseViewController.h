#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "platform/ui/screens/UIBarButtonItem.h"
#include "platform/ui/screens/UIViewController.h"

namespace dajo {

// What a screen does with the navigation bar each time it is about to appear.
enum class NavbarStatusType : std::uint8_t {
  Show,    // the bar is shown
  Hide,    // the bar is hidden
  Custom,  // the screen manages the bar itself
};

// The base of the app's screens: white, light, with a navigation-bar rule, a back action that
// pops or dismisses, bar-button factories and lifetime log lines.
class DAJOBASE_EXPORT MH_VC_BaseViewController : public platform::UIViewController {
 public:
  // An action of the screen; empty for none.
  using Selector = std::function<void()>;

  // Hides the bottom bar while the screen is pushed.
  MH_VC_BaseViewController(std::optional<std::string> nibName,
                           const std::optional<std::string>& bundle);
  // Built from an archive: the bottom bar stays as the platform sets it.
  explicit MH_VC_BaseViewController(const platform::NSCoder& coder);
  ~MH_VC_BaseViewController() override;

  // Read on every viewWillAppear; an override decides the bar.
  virtual NavbarStatusType navbarStatus() const { return navbarStatus_; }
  virtual void setNavbarStatus(NavbarStatusType status) { navbarStatus_ = status; }

  // A hook for subclasses and the app: logs that the screen is about to go.
  virtual void predeinit();

  // Each factory installs its button as the only one on its side and returns it. The left ones
  // run backAction when given no selector.
  virtual std::shared_ptr<platform::UIBarButtonItem> rightBarItem(const std::string& title,
                                                                  Selector selector);
  virtual std::shared_ptr<platform::UIBarButtonItem> rightBarItem(
      std::shared_ptr<platform::UIImage> image, Selector selector);
  virtual std::shared_ptr<platform::UIBarButtonItem> leftBarItem(const std::string& title,
                                                                 Selector selector);
  virtual std::shared_ptr<platform::UIBarButtonItem> leftBarItem(
      std::shared_ptr<platform::UIImage> image, Selector selector);

  // Pops the screen off a stack of several, else dismisses what presented it, else asks the
  // stack to pop.
  virtual void backAction();
  // Removes the overlay shown on the screen, without animation.
  virtual void hideToast();
  // The top safe-area height plus the navigation bar's height.
  virtual platform::CGFloat getCustomNavHeight();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;

 private:
  std::shared_ptr<platform::UIBarButtonItem> titleItem(const std::string& title, Selector action);
  std::shared_ptr<platform::UIBarButtonItem> imageItem(std::shared_ptr<platform::UIImage> image,
                                                       Selector action);
  Selector orBackAction(Selector selector);
  // The standard description of the whole screen (describeObject), kept once it is fully made.
  const std::string& objectDescription();

  NavbarStatusType navbarStatus_ = NavbarStatusType::Show;
  // While the destructor runs, only this base part is left to describe.
  std::string description_;
};

}  // namespace dajo
