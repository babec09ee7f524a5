#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIControlState.h"
#include "platform/ui/core/UIFont.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/screens/Export.h"

namespace platform {

enum class UIBarButtonItemStyle { plain, done };

// Text attributes of a bar button's title; an absent attribute keeps the bar's default.
struct PLATFORM_UI_SCREENS_EXPORT NSTextAttributes {
  std::optional<UIFont> font;
  std::optional<UIColor> foregroundColor;
  friend bool operator==(const NSTextAttributes&, const NSTextAttributes&) = default;
};

// A button on a navigation bar, showing a title or an image. Its action runs while its target
// is alive; the item does not keep the target alive.
class PLATFORM_UI_SCREENS_EXPORT UIBarButtonItem {
 public:
  using Action = std::function<void()>;

  UIBarButtonItem(std::optional<std::string> title, UIBarButtonItemStyle style,
                  std::weak_ptr<void> target, Action action);
  UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                  std::weak_ptr<void> target, Action action);

  const std::optional<std::string>& title() const { return title_; }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  UIBarButtonItemStyle style() const { return style_; }
  bool hasAction() const { return static_cast<bool>(action_); }

  void setTitleTextAttributes(NSTextAttributes attributes, UIControlState state);
  std::optional<NSTextAttributes> titleTextAttributes(UIControlState state) const;

  // A tap: runs the action, if any, while the target lives.
  void tap() const;

 private:
  std::optional<std::string> title_;
  std::shared_ptr<UIImage> image_;
  UIBarButtonItemStyle style_;
  std::weak_ptr<void> target_;
  Action action_;
  std::map<UIControlState, NSTextAttributes> titleTextAttributes_;
};

}  // namespace platform
