/*
 * Draws the bar for one screen: a line along the bottom edge, the buttons from both sides inward,
 * then the title in the room left between them. showItemOf picks the screen and listens to its
 * navigation item, so a change there asks for a redraw, and draw reads the item afresh. The screen
 * is held weakly; once it is gone, draw stops after the line.
 */
#include "platform/ui/screens/UINavigationBar.h"

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIBezierPath.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/screens/UIViewController.h"

namespace platform {

namespace {

constexpr CGFloat kSideMargin = 8;
constexpr CGFloat kItemSpacing = 8;
const UIFont kTitleFont = UIFont::boldSystemFontOfSize(17);
const UIFont kItemFont = UIFont::systemFontOfSize(17);

// Draws one bar button with its left edge at `x` (or its right edge, from the right side) and
// returns its width.
CGFloat drawItem(CGContext& context, const UIBarButtonItem& item, CGFloat x, bool fromRight,
                 const CGRect& bar, const UIColor& tint) {
  // An image wins over a title. It keeps its own size, and is given the tint unless its rendering
  // mode is alwaysOriginal.
  if (const auto& image = item.image()) {
    const CGFloat w = image->size().width;
    const CGFloat h = image->size().height;
    const CGFloat left = fromRight ? x - w : x;
    context.drawImage(image, {left, bar.midY() - h / 2, w, h},
                      image->renderingMode() == UIImageRenderingMode::alwaysOriginal
                          ? std::nullopt
                          : std::optional<UIColor>(tint));
    return w;
  }
  if (!item.title() || item.title()->empty())
    return 0;
  const auto attributes = item.titleTextAttributes(UIControlState::normal);
  // Font and colour fall back separately, so attributes with only a font still use the tint.
  const UIFont font = attributes && attributes->font ? *attributes->font : kItemFont;
  const UIColor color =
      attributes && attributes->foregroundColor ? *attributes->foregroundColor : tint;
  // Half the bar's width is the limit for one title, such as 160 in a bar 320 wide.
  const CGSize size = textSize(*item.title(), font, bar.size.width / 2, 1);
  const CGFloat left = fromRight ? x - size.width : x;
  context.drawText({*item.title(),
                    {left, bar.midY() - size.height / 2, size.width, size.height},
                    font,
                    color,
                    NSTextAlignment::left,
                    1});
  return size.width;
}

}  // namespace

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
  setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
}

void UINavigationBar::showItemOf(const std::shared_ptr<UIViewController>& controller) {
  // Null is allowed and leaves the bar without an item.
  shown_ = controller;
  setNeedsDisplay();
  if (!controller)
    return;
  // The callback captures the bar weakly because the item may outlive it. A screen shown earlier
  // keeps its callback, which can only cause a redraw of the current item.
  controller->navigationItem().setOnChange([weak = weak_from_this()] {
    if (const auto bar = weak.lock())
      bar->setNeedsDisplay();
  });
}

void UINavigationBar::draw(const CGRect& rect) {
  auto* context = CGContext::current();
  if (!context)
    return;
  const CGFloat hairline = 1 / UIScreen::mainScreen().scale();
  UIColor::colorWithWhite(0, 0.3).setFill();
  UIBezierPath::bezierPathWithRect({rect.minX(), rect.maxY() - hairline, rect.size.width, hairline})
      .fill();
  const auto controller = shown_.lock();
  if (!controller)
    return;
  UINavigationItem& item = controller->navigationItem();
  const UIColor tint = tintColor();
  // Left edge of the next button. An image 24 wide takes 8 to 32, and the next button starts at 32
  // + 8 = 40.
  CGFloat left = rect.minX() + kSideMargin;
  for (const auto& button : item.leftBarButtonItems()) {
    if (button)
      left += drawItem(*context, *button, left, false, rect, tint) + kItemSpacing;
  }
  // Right edge of the next button, so the first in the list is outermost. In a bar 320 wide, an
  // image 24 wide takes 288 to 312, and the next one ends at 280.
  CGFloat right = rect.maxX() - kSideMargin;
  for (const auto& button : item.rightBarButtonItems()) {
    if (button)
      right -= drawItem(*context, *button, right, true, rect, tint) + kItemSpacing;
  }
  if (const auto& title = item.title(); title && !title->empty()) {
    // Centred on the bar, kept clear of the buttons.
    const CGFloat room = std::max<CGFloat>(0, std::min(rect.midX() - left, right - rect.midX()));
    // room is half the title's width, taken from the tighter side. In a bar 320 wide with left at
    // 40 and right at 312 it is min(120, 152) = 120, so the title gets 40 to 280. Buttons reaching
    // past the middle make it 0.
    const CGSize size = textSize(*title, kTitleFont, 2 * room, 1);
    context->drawText({*title,
                       {rect.midX() - room, rect.midY() - size.height / 2, 2 * room, size.height},
                       kTitleFont,
                       UIColor::blackColor(),
                       NSTextAlignment::center,
                       1});
  }
}

}  // namespace platform
