/*
 * Builds a list cell from a content view holding an image view and one or two labels, and lays
 * them out in a row. Both constructors set the style and then call buildContent(), which creates
 * the subviews before the first layout.
 */
#include "platform/ui/UITableViewCell.h"

#include "platform/ui/UIBezierPath.h"
#include "platform/ui/UIScreen.h"

namespace platform {

namespace {
constexpr CGFloat kMargin = 15;
}  // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style,
                                 std::optional<std::string> reuseIdentifier)
    : UIView(CGRect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  buildContent();
}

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
  // Only this branch makes the detail label, so code using it must test for null. A decoded cell
  // has the default style and gets none.
  if (style_ != UITableViewCellStyle::defaultStyle) {
    detailTextLabel_ = std::make_shared<UILabel>();
    detailTextLabel_->setTextAlignment(NSTextAlignment::right);
    contentView_->addSubview(detailTextLabel_);
  }
  // Must come last: the layout dereferences the subviews made above.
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
  // Runs from the left margin to the right edge: a 320 x 44 cell at scale 2 gets a line at x 15, y
  // 43.5, 305 wide and 0.5 high.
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
  // In a 320-wide cell with a 30-wide image, x is 60 and 245 remains, split into 122.5 for each
  // label when there are two. Narrow cells stop at 0.
  const CGFloat width = std::max<CGFloat>(0, b.size.width - x - kMargin);
  if (detailTextLabel_) {
    textLabel_->setFrame({x, 0, width / 2, b.size.height});
    detailTextLabel_->setFrame({x + width / 2, 0, width / 2, b.size.height});
  } else {
    textLabel_->setFrame({x, 0, width, b.size.height});
  }
}

}  // namespace platform
