#include "apps/kly-app/AppButton.h"

namespace klyapp {

namespace {

constexpr platform::UIColor kTint{0.0, 0.48, 1.0, 1.0};

}  // namespace

std::shared_ptr<platform::UIButton> addAppButton(platform::UIView& parent,
                                                 std::weak_ptr<void> owner,
                                                 const std::string& title,
                                                 std::function<void()> action) {
  auto button = platform::UIButton::buttonWithType(platform::UIButtonType::system);
  button->setTitle(title, platform::UIControlState::normal);
  button->setTitleColor(kTint, platform::UIControlState::normal);
  button->setTitleColor(kTint.colorWithAlphaComponent(0.4), platform::UIControlState::highlighted);
  button->addTarget(
      std::move(owner),
      [action = std::move(action)](platform::UIControl&) {
        if (action) {
          action();
        }
      },
      platform::UIControlEvents::touchUpInside);
  parent.addSubview(button);
  return button;
}

}  // namespace klyapp
