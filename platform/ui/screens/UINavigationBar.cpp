/*
 * Draws the bar for the screen on top and answers its taps, without a subview for any button.
 * showItemOf remembers the controller weakly and asks for a redraw whenever its navigation item
 * changes. Both draw and touchesEnded compute the button frames afresh through placeItems, so what
 * is drawn and what can be tapped agree without a stored layout. A placed entry without an item
 * stands for the back button, which pops the navigation controller. The backdrop added by the
 * constructor carries the bar's colour upwards.
 */
#include "platform/ui/screens/UINavigationBar.h"

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIBezierPath.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/screens/UINavigationController.h"
#include "platform/ui/screens/UIViewController.h"

namespace platform {

namespace {

constexpr CGFloat kSideMargin = 8;
constexpr CGFloat kItemSpacing = 8;
// The back chevron, and the gap between it and its title.
constexpr CGSize kChevron{12, 21};
constexpr CGFloat kChevronGap = 6;
const UIFont kTitleFont = UIFont::boldSystemFontOfSize(17);
const UIFont kItemFont = UIFont::systemFontOfSize(17);
const UIColor kBarColor = UIColor::colorWithWhite(0.97, 1);

UIFont itemFont(const UIBarButtonItem& item) {
  const auto attributes = item.titleTextAttributes(UIControlState::normal);
  return attributes && attributes->font ? *attributes->font : kItemFont;
}

// An image wins over a title, here and in drawItem, and keeps its natural size. A title gets one
// line of at most half the bar. A button with neither measures zero, though placeItems still
// leaves the spacing after it.
CGSize itemSize(const UIBarButtonItem& item, const CGRect& bar) {
  if (const auto& image = item.image())
    return {image->size().width, image->size().height};
  if (!item.title() || item.title()->empty())
    return {};
  return textSize(*item.title(), itemFont(item), bar.size.width / 2, 1);
}

void drawItem(CGContext& context, const UIBarButtonItem& item, const CGRect& frame,
              const UIColor& tint) {
  if (const auto& image = item.image()) {
    context.drawImage(image, frame,
                      image->renderingMode() == UIImageRenderingMode::alwaysOriginal
                          ? std::nullopt
                          : std::optional<UIColor>(tint));
    return;
  }
  if (!item.title() || item.title()->empty())
    return;
  const auto attributes = item.titleTextAttributes(UIControlState::normal);
  const UIColor color =
      attributes && attributes->foregroundColor ? *attributes->foregroundColor : tint;
  context.drawText({*item.title(), frame, itemFont(item), color, NSTextAlignment::left, 1});
}

void drawBackButton(CGContext& context, const CGRect& frame, const UIColor& tint) {
  const CGFloat top = frame.midY() - kChevron.height / 2;
  UIBezierPath chevron;
  // The points are inset by 1.5, half the line width of 3, to leave room for the stroke inside the
  // 12 by 21 chevron box.
  chevron.moveToPoint({frame.minX() + kChevron.width - 1.5, top + 1.5});
  chevron.addLineToPoint({frame.minX() + 1.5, top + kChevron.height / 2});
  chevron.addLineToPoint({frame.minX() + kChevron.width - 1.5, top + kChevron.height - 1.5});
  tint.setStroke();
  chevron.setLineWidth(3);
  chevron.stroke();
  const CGSize title = textSize(UINavigationBar::kBackTitle, kItemFont, frame.size.width, 1);
  context.drawText({UINavigationBar::kBackTitle,
                    {frame.minX() + kChevron.width + kChevronGap, frame.midY() - title.height / 2,
                     title.width, title.height},
                    kItemFont,
                    tint,
                    NSTextAlignment::left,
                    1});
}

}  // namespace

UINavigationBar::UINavigationBar(const CGRect& frame)
    : UIView(frame), backdrop_(std::make_shared<UIView>()) {
  backdrop_->setUserInteractionEnabled(false);
  addSubview(backdrop_);
  setBackgroundColor(kBarColor);
}

void UINavigationBar::setBackgroundColor(std::optional<UIColor> color) {
  UIView::setBackgroundColor(color);
  backdrop_->setBackgroundColor(color);
}

void UINavigationBar::setStatusBarHeight(CGFloat height) {
  // The negative `y` puts the backdrop above the bar's own bounds: with a status bar of 20 it
  // covers -20 to 0. The bar must therefore not clip its subviews.
  backdrop_->setFrame({0, -height, bounds().size.width, height});
  backdrop_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
}

void UINavigationBar::showItemOf(const std::shared_ptr<UIViewController>& controller) {
  shown_ = controller;
  setNeedsDisplay();
  if (!controller)
    return;
  // The callback holds the bar weakly, as the item may outlive it; a strong pointer would let the
  // item keep the bar alive.
  controller->navigationItem().setOnChange([weak = weak_from_this()] {
    if (const auto bar = weak.lock())
      bar->setNeedsDisplay();
  });
}

bool UINavigationBar::showsBackButton() const {
  const auto controller = shown_.lock();
  if (!controller || !controller->navigationItem().leftBarButtonItems().empty())
    return false;
  const auto navigation = controller->navigationController();
  return navigation && !navigation->viewControllers().empty() &&
         navigation->viewControllers().front() != controller;
}

std::vector<UINavigationBar::Placed> UINavigationBar::placeItems(const CGRect& bar) const {
  std::vector<Placed> placed;
  const auto controller = shown_.lock();
  if (!controller)
    return placed;
  const UINavigationItem& item = controller->navigationItem();
  CGFloat left = bar.minX() + kSideMargin;
  // `left` need not move past the back button, since showsBackButton is false as soon as there is
  // a left item.
  if (showsBackButton()) {
    const CGFloat width =
        kChevron.width + kChevronGap + textSize(kBackTitle, kItemFont, bar.size.width / 2, 1).width;
    placed.push_back({nullptr, {left, bar.minY(), width, bar.size.height}});
  }
  for (const auto& button : item.leftBarButtonItems()) {
    if (!button)
      continue;
    const CGSize size = itemSize(*button, bar);
    placed.push_back({button, {left, bar.midY() - size.height / 2, size.width, size.height}});
    left += size.width + kItemSpacing;
  }
  // Right items run inwards from the edge, so the first in the list is the outermost. On a bar 375
  // wide a first button 40 wide spans 327 to 367, and the next one ends at 319.
  CGFloat right = bar.maxX() - kSideMargin;
  for (const auto& button : item.rightBarButtonItems()) {
    if (!button)
      continue;
    const CGSize size = itemSize(*button, bar);
    placed.push_back(
        {button, {right - size.width, bar.midY() - size.height / 2, size.width, size.height}});
    right -= size.width + kItemSpacing;
  }
  return placed;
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
  const UIColor tint = tintColor();
  CGFloat left = rect.minX() + kSideMargin;
  CGFloat right = rect.maxX() - kSideMargin;
  for (const auto& placed : placeItems(rect)) {
    if (placed.item)
      drawItem(*context, *placed.item, placed.frame, tint);
    else
      drawBackButton(*context, placed.frame, tint);
    // A button moves the bound of the side its centre lies on, whichever list it came from.
    if (placed.frame.midX() < rect.midX())
      left = std::max(left, placed.frame.maxX() + kItemSpacing);
    else
      right = std::min(right, placed.frame.minX() - kItemSpacing);
  }
  if (const auto& title = controller->navigationItem().title(); title && !title->empty()) {
    // Centred on the bar, kept clear of the buttons.
    const CGFloat room = std::max<CGFloat>(0, std::min(rect.midX() - left, right - rect.midX()));
    // The smaller free half counts on both sides, which keeps the title centred. With the middle
    // at 187.5, `left` at 100 and `right` at 367, `room` is 87.5 and the title may be 175 wide.
    const CGSize size = textSize(*title, kTitleFont, 2 * room, 1);
    context->drawText({*title,
                       {rect.midX() - room, rect.midY() - size.height / 2, 2 * room, size.height},
                       kTitleFont,
                       UIColor::blackColor(),
                       NSTextAlignment::center,
                       1});
  }
}

void UINavigationBar::touchesEnded(const UITouch& touch) {
  const CGPoint at = touch.locationInView(this);
  const CGRect bar = bounds();
  for (const auto& placed : placeItems(bar)) {
    // A finger needs room: the whole height of the bar and a margin either side.
    const CGRect target{placed.frame.minX() - kItemSpacing, bar.minY(),
                        placed.frame.size.width + 2 * kItemSpacing, bar.size.height};
    // Targets reach 8 points past the frames, so neighbours lying 8 apart both cover the gap
    // between them. The first match ends the loop, which gives the gap to the button nearer its
    // edge of the bar.
    if (!target.containsPoint(at))
      continue;
    // `placed` shares ownership of the item, so the button stays alive even if its action replaces
    // the bar's items.
    if (placed.item) {
      placed.item->tap();
    } else if (const auto controller = shown_.lock()) {
      if (const auto navigation = controller->navigationController())
        navigation->popViewController(true);
    }
    return;
  }
}

}  // namespace platform
