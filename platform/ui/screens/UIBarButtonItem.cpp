/*
 * Stores a bar button and runs its action on a tap. Each constructor fills either the title or the
 * image and leaves the other unset. Title attributes are kept per control state, with no fallback
 * from one state to another.
 */
#include "platform/ui/screens/UIBarButtonItem.h"

namespace platform {

UIBarButtonItem::UIBarButtonItem(std::optional<std::string> title, UIBarButtonItemStyle style,
                                 std::weak_ptr<void> target, Action action)
    : title_(std::move(title)),
      style_(style),
      target_(std::move(target)),
      action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                 std::weak_ptr<void> target, Action action)
    : image_(std::move(image)),
      style_(style),
      target_(std::move(target)),
      action_(std::move(action)) {}

void UIBarButtonItem::setTitleTextAttributes(NSTextAttributes attributes, UIControlState state) {
  titleTextAttributes_[state] = std::move(attributes);
}

std::optional<NSTextAttributes> UIBarButtonItem::titleTextAttributes(UIControlState state) const {
  const auto it = titleTextAttributes_.find(state);
  if (it == titleTextAttributes_.end())
    return std::nullopt;
  return it->second;
}

void UIBarButtonItem::tap() const {
  if (!action_)
    return;
  // The locked pointer lasts through the call, so the target can't be destroyed while its action
  // runs. An empty target blocks the action.
  if (const auto target = target_.lock())
    action_();
}

}  // namespace platform
