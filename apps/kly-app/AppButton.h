#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/core/UIButton.h"

namespace klyapp {

// A text button of the app's screens, added to `parent`: `action` runs on each tap while
// `owner` (the screen) lives.
std::shared_ptr<platform::UIButton> addAppButton(platform::UIView& parent,
                                                 std::weak_ptr<void> owner,
                                                 const std::string& title,
                                                 std::function<void()> action);

}  // namespace klyapp
