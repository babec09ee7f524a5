/*
 * Holds one choice of a dialog: a title, a style and a callback. The fields are set at
 * construction and have const accessors only. The callback can be tested for but not fetched, and
 * UIAlertController, a friend, calls it on a tap.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/screens/Export.h"

namespace platform {

enum class UIAlertActionStyle { defaultStyle, cancel, destructive };

// One button of an alert or action sheet.
class PLATFORM_UI_SCREENS_EXPORT UIAlertAction {
 public:
  using Handler = std::function<void(UIAlertAction& action)>;

  static std::shared_ptr<UIAlertAction> actionWithTitle(std::optional<std::string> title,
                                                        UIAlertActionStyle style,
                                                        Handler handler = {});

  UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style, Handler handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

  const std::optional<std::string>& title() const { return title_; }
  UIAlertActionStyle style() const { return style_; }
  bool hasHandler() const { return static_cast<bool>(handler_); }

 private:
  friend class UIAlertController;

  // Absent and empty differ for tapAction: an empty string finds an action with an empty title,
  // not one without a title.
  std::optional<std::string> title_;
  UIAlertActionStyle style_;
  Handler handler_;
};

}  // namespace platform
