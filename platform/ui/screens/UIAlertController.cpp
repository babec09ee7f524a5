/*
 * Builds the view of a dialog or a bottom sheet and answers taps on its actions. The actions are
 * collected first, and loadView turns them into plain labels and lines over a dimmed background,
 * so one added later gets no button in a view already built. The labels get no touch handling
 * here: tapAction looks an action up by its title instead. The helpers at the top make a box or
 * append to one, while loadView keeps the running height `y` and sets the box's final frame from
 * it at the end.
 */
#include "platform/ui/screens/UIAlertController.h"

#include <algorithm>

#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIScreen.h"

namespace platform {

namespace {

constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kAlertButtonHeight = 44;
constexpr CGFloat kSheetButtonHeight = 57;
constexpr CGFloat kSheetMargin = 8;
constexpr CGFloat kTextInset = 16;
constexpr CGFloat kCornerRadius = 13;
const UIColor kBoxColor = UIColor::colorWithWhite(0.97, 1);
const UIColor kLineColor = UIColor::colorWithWhite(0.8, 1);

std::shared_ptr<UIView> makeBox(const CGRect& frame) {
  auto box = std::make_shared<UIView>(frame);
  box->setBackgroundColor(kBoxColor);
  box->layer().setCornerRadius(kCornerRadius);
  box->setClipsToBounds(true);
  return box;
}

// A centred label the height its text needs at `width`; returns that height.
CGFloat addText(UIView& box, const std::string& text, const UIFont& font, const UIColor& color,
                CGFloat y, CGFloat width) {
  // The inset comes off both sides: at a width of 270 the text wraps within 238. The line count of
  // 0, here and in setNumberOfLines, sets no limit; the two must agree, or the label would not fit
  // the height measured for it.
  const CGFloat height = textSize(text, font, width - 2 * kTextInset, 0).height;
  auto label = std::make_shared<UILabel>(CGRect(kTextInset, y, width - 2 * kTextInset, height));
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(NSTextAlignment::center);
  label->setNumberOfLines(0);
  box.addSubview(label);
  return height;
}

void addLine(UIView& box, const CGRect& frame) {
  auto line = std::make_shared<UIView>(frame);
  line->setBackgroundColor(kLineColor);
  box.addSubview(line);
}

void addButton(UIView& box, const UIAlertAction& action, const CGRect& frame, CGFloat fontSize,
               const UIColor& tint) {
  auto label = std::make_shared<UILabel>(frame);
  label->setText(action.title());
  const bool cancel = action.style() == UIAlertActionStyle::cancel;
  label->setFont(cancel ? UIFont::boldSystemFontOfSize(fontSize)
                        : UIFont::systemFontOfSize(fontSize));
  label->setTextColor(action.style() == UIAlertActionStyle::destructive ? UIColor::redColor()
                                                                        : tint);
  label->setTextAlignment(NSTextAlignment::center);
  box.addSubview(label);
}

}  // namespace

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::optional<std::string> title,
                                                              UIAlertActionStyle style,
                                                              Handler handler) {
  return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    UIAlertControllerStyle preferredStyle) {
  return std::make_shared<UIAlertController>(std::move(title), std::move(message), preferredStyle);
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
  // A null action is dropped, so the loops over `actions_` can dereference each entry.
  if (action)
    actions_.push_back(std::move(action));
}

bool UIAlertController::tapAction(const std::string& title) {
  // The first match wins when two actions share a title.
  const auto it = std::find_if(actions_.begin(), actions_.end(),
                               [&](const auto& action) { return action->title() == title; });
  if (it == actions_.end())
    return false;
  // The dialog may be released by its dismissal; the action stays for its handler.
  const auto action = *it;
  // Holds the controller itself until the handler has returned, since dismissing may drop the last
  // other reference to it. It is empty when no shared pointer owns the controller.
  const auto self = weak_from_this().lock();
  dismiss(true);
  if (action->handler_)
    action->handler_(*action);
  return true;
}

}  // namespace platform

namespace platform {

void UIAlertController::loadView() {
  const CGRect screen = UIScreen::mainScreen().bounds();
  auto view = std::make_shared<UIView>(screen);
  view->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
  setView(view);
  const UIColor tint = view->tintColor();
  const CGFloat hairline = 1 / UIScreen::mainScreen().scale();
  const auto& heading = title();
  // An empty text counts as absent, so it adds neither a label nor spacing.
  const bool hasTitle = heading && !heading->empty();
  const bool hasMessage = alertMessage_ && !alertMessage_->empty();

  if (preferredStyle_ == UIAlertControllerStyle::alert) {
    auto box = makeBox({0, 0, kAlertWidth, 0});
    CGFloat y = 20;
    if (hasTitle)
      y += addText(*box, *heading, UIFont::boldSystemFontOfSize(17), UIColor::blackColor(), y,
                   kAlertWidth) +
           4;
    if (hasMessage)
      y += addText(*box, *alertMessage_, UIFont::systemFontOfSize(13), UIColor::blackColor(), y,
                   kAlertWidth);
    y += 20;
    // Two actions side by side, the cancel action on the left; more in a column, the cancel
    // action last.
    const bool sideBySide = actions_.size() == 2;
    // A copy is reordered, so actions() keeps the order in which they were added.
    auto order = actions_;
    const auto cancel = std::find_if(order.begin(), order.end(), [](const auto& action) {
      return action->style() == UIAlertActionStyle::cancel;
    });
    if (cancel != order.end()) {
      // Rotating moves the cancel action without disturbing the order of the others. A column of
      // A, Cancel, B becomes A, B, Cancel; the pair OK, Cancel becomes Cancel, OK. Only the first
      // cancel-style action is moved.
      if (sideBySide)
        std::rotate(order.begin(), cancel, cancel + 1);
      else
        std::rotate(cancel, cancel + 1, order.end());
    }
    addLine(*box, {0, y, kAlertWidth, hairline});
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (sideBySide) {
        const CGFloat half = kAlertWidth / 2;
        addButton(*box, *order[i], {half * static_cast<CGFloat>(i), y, half, kAlertButtonHeight},
                  17, tint);
        if (i == 1)
          addLine(*box, {half, y, hairline, kAlertButtonHeight});
      } else {
        if (i > 0)
          addLine(*box, {0, y, kAlertWidth, hairline});
        addButton(*box, *order[i], {0, y, kAlertWidth, kAlertButtonHeight}, 17, tint);
        y += kAlertButtonHeight;
      }
    }
    // The pair shares one row, so its height is added once, after the loop; a column has added its
    // rows already.
    if (sideBySide)
      y += kAlertButtonHeight;
    box->setFrame({screen.midX() - kAlertWidth / 2, screen.midY() - y / 2, kAlertWidth, y});
    view->addSubview(box);
    return;
  }

  const CGFloat width = screen.size.width - 2 * kSheetMargin;
  auto group = makeBox({kSheetMargin, 0, width, 0});
  CGFloat y = 0;
  if (hasTitle || hasMessage) {
    y = 14;
    if (hasTitle)
      y += addText(*group, *heading, UIFont::boldSystemFontOfSize(13), UIColor::grayColor(), y,
                   width) +
           4;
    if (hasMessage)
      y += addText(*group, *alertMessage_, UIFont::systemFontOfSize(13), UIColor::grayColor(), y,
                   width);
    y += 14;
  }
  // The first cancel action is held back for its own box; a second one stays in the group among
  // the other choices.
  std::shared_ptr<UIAlertAction> cancel;
  for (const auto& action : actions_) {
    if (action->style() == UIAlertActionStyle::cancel && !cancel) {
      cancel = action;
      continue;
    }
    // The first row of a group without a heading gets no line above it, as `y` is still 0 there.
    if (y > 0)
      addLine(*group, {0, y, width, hairline});
    addButton(*group, *action, {0, y, width, kSheetButtonHeight}, 20, tint);
    y += kSheetButtonHeight;
  }
  // `bottom` is where the next box up ends. On a screen 800 high it starts at 792; a cancel box
  // takes 735 to 792 and moves it to 727, so a group 114 high, two buttons without a heading, runs
  // from 613 to 727.
  CGFloat bottom = screen.maxY() - kSheetMargin;
  if (cancel) {
    auto box = makeBox({kSheetMargin, bottom - kSheetButtonHeight, width, kSheetButtonHeight});
    addButton(*box, *cancel, {0, 0, width, kSheetButtonHeight}, 20, tint);
    view->addSubview(box);
    bottom -= kSheetButtonHeight + kSheetMargin;
  }
  if (y > 0) {
    group->setFrame({kSheetMargin, bottom - y, width, y});
    view->addSubview(group);
  }
}

}  // namespace platform
