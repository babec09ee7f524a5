#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIBarButtonItem.h"

namespace platform {

// What a screen shows on the navigation bar while it is on top.
class PLATFORM_UI_SCREENS_EXPORT UINavigationItem {
 public:
  using Items = std::vector<std::shared_ptr<UIBarButtonItem>>;

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
  }
  const Items& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(Items items) {
    left_ = std::move(items);
    changed();
  }
  const Items& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(Items items) {
    right_ = std::move(items);
    changed();
  }

  // Called after every change, for the bar that shows the item.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  void changed() const {
    if (onChange_)
      onChange_();
  }

  std::function<void()> onChange_;
  std::optional<std::string> title_;
  Items left_;
  Items right_;
};

}  // namespace platform
