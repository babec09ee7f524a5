#pragma once

#include <memory>

#include "platform/ui/controls/UIActivityIndicatorView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/screens/Export.h"

namespace platform {

// A box over a view showing progress or a short message: a spinner, a custom view or text
// only, with a one-line title and a multi-line details text below. The box sits at the view's
// centre moved by `offset`, but never leaves the view's bounds inset by `margin`. Showing and
// hiding fade over kAnimationDuration on the main run loop.
class PLATFORM_UI_SCREENS_EXPORT ProgressOverlay : public UIView {
 public:
  enum class Mode { spinner, customView, text };

  // Seconds.
  static constexpr double kAnimationDuration = 0.3;
  static constexpr CGFloat kDefaultMargin = 20;

  // Adds a new overlay over the whole of `view`, on top of its subviews.
  static std::shared_ptr<ProgressOverlay> showAddedTo(const std::shared_ptr<UIView>& view,
                                                      bool animated);
  // The overlay added to `view` last; none when it has none.
  static std::shared_ptr<ProgressOverlay> overlayForView(const UIView& view);
  // Hides the overlay added to `view` last. Returns false when there was none.
  static bool hideForView(const UIView& view, bool animated);

  explicit ProgressOverlay(const CGRect& frame);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  const std::shared_ptr<UILabel>& label() const { return label_; }
  const std::shared_ptr<UILabel>& detailsLabel() const { return detailsLabel_; }
  // Shown in custom-view mode.
  const std::shared_ptr<UIView>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<UIView> view);
  const std::shared_ptr<UIActivityIndicatorView>& indicator() const { return indicator_; }
  // The colour of the texts, the spinner and template images.
  const UIColor& contentColor() const { return contentColor_; }
  void setContentColor(const UIColor& color);
  // When on, the box is as high as it is wide.
  bool isSquare() const { return square_; }
  void setSquare(bool square);
  CGPoint offset() const { return offset_; }
  void setOffset(CGPoint offset);
  CGFloat margin() const { return margin_; }
  void setMargin(CGFloat margin);

  // Ends the overlay: at once, or fading out first. Cancels a pending delayed hide.
  void hideAnimated(bool animated);
  // Ends the overlay after `delay` seconds of the main run loop.
  void hideAnimated(bool animated, double delay);
  // True from the start of an animated hide until the overlay leaves its view.
  bool isHiding() const { return hiding_; }

  // The box, in the overlay's coordinates.
  CGRect boxFrame() const;
  void layoutSubviews() override;

 private:
  CGSize contentSize() const;
  // The widest the texts may be: the view less its margins and the box's padding.
  CGFloat maxTextWidth() const;
  void showContent();

  Mode mode_ = Mode::spinner;
  std::shared_ptr<UILabel> label_ = std::make_shared<UILabel>();
  std::shared_ptr<UILabel> detailsLabel_ = std::make_shared<UILabel>();
  std::shared_ptr<UIView> customView_;
  std::shared_ptr<UIActivityIndicatorView> indicator_ = std::make_shared<UIActivityIndicatorView>();
  std::shared_ptr<UIView> box_ = std::make_shared<UIView>();
  UIColor contentColor_ = UIColor::colorWithWhite(0, 0.7);
  bool square_ = false;
  CGPoint offset_;
  CGFloat margin_ = kDefaultMargin;
  bool hiding_ = false;
};

}  // namespace platform
