#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIControl.h"
#include "platform/ui/core/UIControlState.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UILabel.h"

namespace platform {

enum class UIButtonType { custom, system };

// A control with a title and an image per state. The content for a state falls back to the
// normal state's.
class PLATFORM_UI_CORE_EXPORT UIButton : public UIControl {
 public:
  static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
  explicit UIButton(const CGRect& frame = {});

  void setTitle(std::optional<std::string> title, UIControlState state);
  std::optional<std::string> titleForState(UIControlState state) const;
  std::optional<std::string> currentTitle() const { return titleForState(currentState()); }
  void setTitleColor(std::optional<UIColor> color, UIControlState state);
  std::optional<UIColor> titleColorForState(UIControlState state) const;
  void setImage(std::shared_ptr<UIImage> image, UIControlState state);
  std::shared_ptr<UIImage> imageForState(UIControlState state) const;
  std::shared_ptr<UIImage> currentImage() const { return imageForState(currentState()); }

  // The label and image view showing the current content; the title's font is set here.
  const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

  void setHighlighted(bool highlighted) override;
  void layoutSubviews() override;

 private:
  UIControlState currentState() const;
  void showCurrentContent();

  std::map<UIControlState, std::string> titles_;
  std::map<UIControlState, UIColor> titleColors_;
  std::map<UIControlState, std::shared_ptr<UIImage>> images_;
  std::shared_ptr<UILabel> titleLabel_ = std::make_shared<UILabel>();
  std::shared_ptr<UIImageView> imageView_ = std::make_shared<UIImageView>();
};

}  // namespace platform
