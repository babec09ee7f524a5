/*
 * Builds a list row's icon, title and optional detail label, and places them by hand from left to
 * right. Both constructors end in buildContent(), which creates the subviews and runs a first
 * layout; later layouts only rewrite frames from the current bounds, image and text. The separator
 * is no subview: setListSeparatorColor() stores its colour and draw() paints it.
 */
#include "platform/ui/controls/UITableViewCell.h"

#include <algorithm>

#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIBezierPath.h"
#include "platform/ui/core/UIScreen.h"

namespace platform {

namespace {
constexpr CGFloat kMargin = 15;
}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style,
                                 std::optional<std::string> reuseIdentifier)
    : UIView(CGRect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  buildContent();
}

// The archive's style is not read, so a decoded cell has no detail label. A missing
// "reuseIdentifier" leaves it absent; a value of another kind throws.
UITableViewCell::UITableViewCell(const NSCoder& coder)
    : UIView(coder),
      style_(UITableViewCellStyle::defaultStyle),
      reuseIdentifier_(coder.decode<std::string>("reuseIdentifier")) {
  buildContent();
}

void UITableViewCell::buildContent() {
  setBackgroundColor(UIColor::whiteColor());
  contentView_ = std::make_shared<UIView>(bounds());
  imageView_ = std::make_shared<UIImageView>();
  textLabel_ = std::make_shared<UILabel>();
  addSubview(contentView_);
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  if (style_ != UITableViewCellStyle::defaultStyle) {
    detailTextLabel_ = std::make_shared<UILabel>();
    detailTextLabel_->setTextAlignment(NSTextAlignment::right);
    contentView_->addSubview(detailTextLabel_);
  }
  // Must come last, as layoutSubviews() uses the content view, image view and title without null
  // checks.
  layoutSubviews();
}

void UITableViewCell::setListSeparatorColor(std::optional<UIColor> color) {
  if (color == listSeparatorColor_)
    return;
  listSeparatorColor_ = color;
  setNeedsDisplay();
}

void UITableViewCell::draw(const CGRect& rect) {
  if (!listSeparatorColor_)
    return;
  // One device pixel.
  const CGFloat thickness = 1 / UIScreen::mainScreen().scale();
  listSeparatorColor_->setFill();
  // The line is inset on the left only: for a 320 x 44 rect at scale 2 it is {15, 43.5, 305, 0.5}.
  UIBezierPath::bezierPathWithRect(
      {kMargin, rect.maxY() - thickness, rect.size.width - kMargin, thickness})
      .fill();
}

void UITableViewCell::layoutSubviews() {
  const CGRect b = bounds();
  contentView_->setFrame(b);
  CGFloat x = kMargin;
  if (const auto& image = imageView_->image()) {
    const auto size = image->size();
    imageView_->setFrame({x, (b.size.height - size.height) / 2, size.width, size.height});
    x += size.width + kMargin;
  } else {
    imageView_->setFrame({x, b.size.height / 2, 0, 0});
  }
  // With a 29-point-wide image in a 320-point row, x is 15 + 29 + 15 = 59 and the width left is
  // 320 - 59 - 15 = 246.
  const CGFloat width = std::max<CGFloat>(0, b.size.width - x - kMargin);
  if (detailTextLabel_) {
    // The detail takes the width its text needs, up to half; the title the rest.
    const auto& detail = detailTextLabel_->text();
    const CGFloat detailWidth =
        detail && !detail->empty()
            ? std::min(width / 2, textSize(*detail, detailTextLabel_->font(), width / 2, 1).width)
            : 0;
    // Without detail text the gap goes too, giving the title the full width. For 246 points and a
    // 60-point detail, the title gets 171.
    const CGFloat gap = detailWidth > 0 ? kMargin : 0;
    const CGFloat titleWidth = std::max<CGFloat>(0, width - detailWidth - gap);
    textLabel_->setFrame({x, 0, titleWidth, b.size.height});
    detailTextLabel_->setFrame({x + titleWidth + gap, 0, detailWidth, b.size.height});
  } else {
    textLabel_->setFrame({x, 0, width, b.size.height});
  }
}

}  // namespace platform
