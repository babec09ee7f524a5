/*
 * Stores titles, colours and images in one map per state and copies the entries for the current
 * state into a label and an image view. Each content setter, and a change of highlight, goes
 * through showCurrentContent, which picks the state, looks up its entries and asks for layout.
 * Both subviews fill the whole button and centre their own content.
 */
#include "platform/ui/core/UIButton.h"

namespace platform {

namespace {

template <class Map>
auto lookUp(const Map& map, UIControlState state) -> std::optional<typename Map::mapped_type> {
  // An entry for the state itself wins, then the normal one; nullopt means neither exists.
  if (auto it = map.find(state); it != map.end())
    return it->second;
  if (auto it = map.find(UIControlState::normal); it != map.end())
    return it->second;
  return std::nullopt;
}

}  // namespace

// The type makes no difference here: custom and system give the same button.
std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType) {
  return std::make_shared<UIButton>();
}

UIButton::UIButton(const CGRect& frame) : UIControl(frame) {
  titleLabel_->setTextAlignment(NSTextAlignment::center);
  titleLabel_->setFont(UIFont::systemFontOfSize(15));
  titleLabel_->setTextColor(UIColor::whiteColor());
  imageView_->setContentMode(UIViewContentMode::center);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // During construction this call reaches UIButton's own version, not an override in a subclass.
  layoutSubviews();
}

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
  if (title) {
    titles_[state] = std::move(*title);
  } else {
    titles_.erase(state);
  }
  showCurrentContent();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
  return lookUp(titles_, state);
}

void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
  if (color) {
    // UIColor has no default constructor, so operator[] would not compile for this map.
    titleColors_.insert_or_assign(state, *color);
  } else {
    titleColors_.erase(state);
  }
  showCurrentContent();
}

std::optional<UIColor> UIButton::titleColorForState(UIControlState state) const {
  return lookUp(titleColors_, state);
}

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
  if (image) {
    images_[state] = std::move(image);
  } else {
    images_.erase(state);
  }
  showCurrentContent();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
  // Turns a missing entry into a null pointer, so callers have one empty value to test.
  return lookUp(images_, state).value_or(nullptr);
}

void UIButton::setHighlighted(bool highlighted) {
  // The base must store the flag first, because showCurrentContent reads it back through
  // currentState.
  UIControl::setHighlighted(highlighted);
  showCurrentContent();
}

UIControlState UIButton::currentState() const {
  // Disabled wins over highlighted when both hold.
  if (!isEnabled())
    return UIControlState::disabled;
  return isHighlighted() ? UIControlState::highlighted : UIControlState::normal;
}

void UIButton::showCurrentContent() {
  titleLabel_->setText(currentTitle());
  // With no colour for this state or for normal, the label keeps the one it has, white at first.
  if (auto color = titleColorForState(currentState()))
    titleLabel_->setTextColor(*color);
  imageView_->setImage(currentImage());
  setNeedsLayout();
}

void UIButton::layoutSubviews() {
  titleLabel_->setFrame(bounds());
  imageView_->setFrame(bounds());
}

}  // namespace platform
