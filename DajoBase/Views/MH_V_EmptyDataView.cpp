/*
 * Shows an icon above a centred text, with a transparent control over both that turns a tap
 * anywhere into a refresh request. Both constructors run initViews(), which creates the subviews
 * through their getters and collects layout constraints. layoutSubviews() then applies that stored
 * list on each layout pass, so the positions follow the view's size.
 */
#include "DajoBase/Views/MH_V_EmptyDataView.h"

#include "DajoKit/UIColor+Hex.h"
#include "platform/ui/controls/NSLayoutEngine.h"
#include "platform/ui/core/UIImage.h"

namespace dajo {

using platform::NSLayoutAttribute;
using platform::NSLayoutConstraint;
using platform::NSLayoutFormatOptions;
using platform::NSLayoutRelation;

MH_V_EmptyDataView::MH_V_EmptyDataView(platform::CGRect frame) : UIView(frame) {
  initViews();
}

MH_V_EmptyDataView::MH_V_EmptyDataView(const platform::NSCoder& coder) : UIView(coder) {
  initViews();
}

void MH_V_EmptyDataView::setEmptyText(std::string text) {
  emptyText_ = std::move(text);
  // Goes through the getter, so the label is created here if it doesn't exist yet.
  emptyDescLabel()->setText(emptyText_);
}

std::shared_ptr<platform::UIImageView> MH_V_EmptyDataView::emptyIconView() {
  if (!emptyIconView_) {
    auto icon = std::make_shared<platform::UIImageView>(
        platform::UIImage::imageNamed("default_empty_data.png"));
    icon->setBackgroundColor(platform::UIColor::clearColor());
    icon->setContentMode(platform::UIViewContentMode::center);
    icon->setUserInteractionEnabled(true);
    emptyIconView_ = std::move(icon);
  }
  return emptyIconView_;
}

std::shared_ptr<platform::UILabel> MH_V_EmptyDataView::emptyDescLabel() {
  if (!emptyDescLabel_) {
    auto label = std::make_shared<platform::UILabel>();
    label->setBackgroundColor(platform::UIColor::clearColor());
    label->setTextColor(dajokit::colorWithRGBA(168, 168, 168, 1.0));
    label->setFont(platform::UIFont::systemFontOfSize(15));
    label->setTextAlignment(platform::NSTextAlignment::center);
    // Zero means no line limit, so a long text wraps instead of being cut off.
    label->setNumberOfLines(0);
    label->setUserInteractionEnabled(true);
    emptyDescLabel_ = std::move(label);
  }
  return emptyDescLabel_;
}

std::shared_ptr<platform::UIControl> MH_V_EmptyDataView::controlView() {
  if (!controlView_) {
    auto control = std::make_shared<platform::UIControl>();
    control->setBackgroundColor(platform::UIColor::clearColor());
    // The lambda holds a plain `this` and owns nothing, so the view and the control it keeps form
    // no ownership cycle.
    control->addTarget(
        lifetime(), [this](platform::UIControl&) { backgroundAction(); },
        platform::UIControlEvents::touchUpInside);
    controlView_ = std::move(control);
  }
  return controlView_;
}

void MH_V_EmptyDataView::backgroundAction() {
  // The handler is copied into a local, so it stays valid even if it replaces the stored one while
  // running. An unset handler makes the tap do nothing.
  if (const auto handler = refreshData())
    handler();
}

void MH_V_EmptyDataView::layoutSubviews() {
  UIView::layoutSubviews();
  platform::NSLayoutEngine::layout(*this, constraints_);
}

void MH_V_EmptyDataView::addConstraints(const std::vector<NSLayoutConstraint>& constraints) {
  // Appends without looking for duplicates, so running initViews() a second time would double the
  // list.
  constraints_.insert(constraints_.end(), constraints.begin(), constraints.end());
}

void MH_V_EmptyDataView::initViews() {
  const auto icon = emptyIconView();
  const auto label = emptyDescLabel();
  const auto control = controlView();
  addSubview(icon);
  addSubview(label);
  // Added last so that it lies on top; the icon and label also accept touches and would otherwise
  // take the taps that land on them.
  addSubview(control);

  // The keys must match the names in the format strings below.
  const NSLayoutConstraint::Views views{
      {"emptyIconView", icon}, {"emptyDescLabel", label}, {"controlView", control}};
  auto format = [&](const char* text, NSLayoutFormatOptions options) {
    addConstraints(NSLayoutConstraint::constraints(text, options, {}, views));
  };
  format("H:[emptyIconView]", NSLayoutFormatOptions::none);
  format("H:|[emptyDescLabel]|", NSLayoutFormatOptions::none);
  format("V:[emptyIconView]->=0-[emptyDescLabel]", NSLayoutFormatOptions::alignAllCenterX);
  // The icon ends 10 points above the middle and the text starts 10 below it. In a view 400 high
  // that is 190 and 210, a gap of 20 that meets the ">=0" spacing above.
  addConstraints({
      {icon.get(), NSLayoutAttribute::centerX, NSLayoutRelation::equal, this,
       NSLayoutAttribute::centerX, 1, 0},
      {icon.get(), NSLayoutAttribute::bottom, NSLayoutRelation::equal, this,
       NSLayoutAttribute::centerY, 1, -10},
      {label.get(), NSLayoutAttribute::top, NSLayoutRelation::equal, this,
       NSLayoutAttribute::centerY, 1, 10},
  });
  format("H:|[controlView]|", NSLayoutFormatOptions::none);
  format("V:|[controlView]|", NSLayoutFormatOptions::none);
}

}  // namespace dajo
