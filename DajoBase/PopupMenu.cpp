/*
 * Builds a speech-bubble menu, places it against a point or a view, and runs it from opening to
 * removal. The static show functions create the menu and pass it to present, which fills it, lays
 * it out around the caller's settings and calls show. updateUI is the centre of the layout: it
 * picks the arrow side, then derives arrow position, frame, anchor point and offset in that order,
 * each step reading fields the earlier ones wrote. Row taps and mask taps lead to dismiss, which
 * animates out and detaches both views. The menu must be owned by a shared_ptr, because show,
 * dismiss and row selection call shared_from_this.
 */
#include "DajoBase/PopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DajoBase/PopupMenuCell.h"
#include "DajoBase/Views/ScreenGeometry.h"
#include "DajoKit/UIBezierPath+Popup.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UITapGestureRecognizer.h"
#include "platform/ui/core/UIWindow.h"

namespace dajo {

namespace {

using dajokit::MHPopupArrowDirection;
using platform::CGAffineTransform;

constexpr double kAnimationDuration = 0.25;
// Scale at which show starts and dismiss ends: a menu 150 wide grows from 15 and shrinks back to
// it.
constexpr double kHiddenScale = 0.1;
// Used both to dequeue and to create cells; the two must match or no cell is ever reused.
const char* const kCellIdentifier = "popupMenu";

}  // namespace

// Sets only point_ and leaves relyRect_ untouched, so the point is not tied to the edges of a
// view.
std::shared_ptr<PopupMenu> PopupMenu::showAtPoint(CGPoint point, std::vector<std::string> titles,
                                                  Icons icons, CGFloat menuWidth,
                                                  std::weak_ptr<PopupMenuDelegate> delegate,
                                                  const OtherSettings& otherSettings) {
  auto menu = std::make_shared<PopupMenu>();
  menu->setPoint(point);
  return present(menu, std::move(titles), std::move(icons), menuWidth, otherSettings,
                 std::move(delegate));
}

std::shared_ptr<PopupMenu> PopupMenu::showAtPoint(CGPoint point, std::vector<std::string> titles,
                                                  Icons icons, CGFloat menuWidth,
                                                  DidSelectRow didSelectRow,
                                                  const OtherSettings& otherSettings) {
  auto menu = std::make_shared<PopupMenu>();
  menu->setPoint(point);
  menu->setDidSelectRow(std::move(didSelectRow));
  // No delegate argument is passed, so present keeps a delegate that otherSettings may have
  // installed.
  return present(menu, std::move(titles), std::move(icons), menuWidth, otherSettings);
}

std::shared_ptr<PopupMenu> PopupMenu::showRelyOnView(const platform::UIView& view,
                                                     std::vector<std::string> titles, Icons icons,
                                                     CGFloat menuWidth,
                                                     std::weak_ptr<PopupMenuDelegate> delegate) {
  // The empty braces make an empty std::function, which present tests before calling.
  return present(makeRelyOnView(view, false), std::move(titles), std::move(icons), menuWidth, {},
                 std::move(delegate));
}

std::shared_ptr<PopupMenu> PopupMenu::showRelyOnView(const platform::UIView& view,
                                                     std::vector<std::string> titles, Icons icons,
                                                     CGFloat menuWidth, DidSelectRow didSelectRow,
                                                     const OtherSettings& otherSettings) {
  auto menu = makeRelyOnView(view, true);
  menu->setDidSelectRow(std::move(didSelectRow));
  return present(menu, std::move(titles), std::move(icons), menuWidth, otherSettings);
}

std::shared_ptr<PopupMenu> PopupMenu::showRelyOnView(const platform::UIView& view,
                                                     std::vector<std::string> titles, Icons icons,
                                                     CGFloat menuWidth,
                                                     std::weak_ptr<PopupMenuDelegate> delegate,
                                                     const OtherSettings& otherSettings) {
  return present(makeRelyOnView(view, true), std::move(titles), std::move(icons), menuWidth,
                 otherSettings, std::move(delegate));
}

// The optional around the weak pointer separates "no delegate was given" from "an empty delegate
// was given"; only the second overwrites what the settings chose.
std::shared_ptr<PopupMenu> PopupMenu::present(
    std::shared_ptr<PopupMenu> menu, std::vector<std::string> titles, Icons icons,
    CGFloat menuWidth, const OtherSettings& otherSettings,
    std::optional<std::weak_ptr<PopupMenuDelegate>> delegate) {
  menu->setContent(std::move(titles), std::move(icons), menuWidth);
  // This first layout lets otherSettings see computed values such as the frame and arrow side. The
  // second one is needed because most setters only store their value and do not lay out again.
  menu->updateUI();
  if (otherSettings) {
    otherSettings(*menu);
  }
  // After the caller's settings: the delegate the operation was given is the one it keeps.
  if (delegate) {
    menu->setDelegate(std::move(*delegate));
  }
  menu->updateUI();
  // Comes after the layout because show scales the view down, and a view's frame is not dependable
  // while it carries a scale transform.
  menu->show();
  return menu;
}

std::shared_ptr<PopupMenu> PopupMenu::makeRelyOnView(const platform::UIView& view,
                                                     bool pointAtCentre) {
  auto menu = std::make_shared<PopupMenu>();
  // Converts from the view's own bounds into window coordinates, the space in which the menu's
  // frame is set.
  const CGRect rect = view.convertRectToView(view.bounds(), mainWindow().get());
  menu->setRelyRect(rect);
  // This y matters for the first choice of side in updateUI; setRelyRect then moves a menu with a
  // non-zero relyRect_ to an edge of the view. For a view at y 100 with height 40 it is 120 with
  // pointAtCentre and 140 without.
  const CGFloat y =
      pointAtCentre ? rect.origin.y + rect.size.height * 0.5 : rect.origin.y + rect.size.height;
  menu->setPoint({rect.origin.x + rect.size.width * 0.5, y});
  return menu;
}

void PopupMenu::setContent(std::vector<std::string> titles, Icons icons, CGFloat menuWidth) {
  setTitles(std::move(titles));
  // Without icons images_ keeps its current value, which is empty for a new menu.
  if (icons) {
    setImages(std::move(*icons));
  }
  setItemWidth(menuWidth);
}

// The mask takes the screen size once, at construction, and has to exist before setDefaultSettings
// colours it and attaches the tap recognizer.
PopupMenu::PopupMenu(const CGRect& frame)
    : UIView(frame),
      menuBackView_(
          std::make_shared<platform::UIView>(CGRect{0, 0, screenWidth(), screenHeight()})) {
  setDefaultSettings();
}

PopupMenu::PopupMenu(const platform::NSCoder& coder) : UIView(coder) {
  std::fprintf(stderr, "Fatal error: init(coder:) has not been implemented: file %s\n",
               "DajoBase/PopupMenu");
  std::abort();
}

PopupMenu::~PopupMenu() = default;

// Runs inside the constructor, where virtual calls reach PopupMenu's own versions and
// shared_from_this cannot be used yet. That is why the tap handler is bound to lifetime() instead.
// Both views start at alpha 0 for show to fade in.
void PopupMenu::setDefaultSettings() {
  setType(PopupMenuType::defaultWhite);
  menuBackView_->setBackgroundColor(UIColor(0, 0, 0, 0.1));
  menuBackView_->setAlpha(0);
  auto tap = std::make_shared<platform::UITapGestureRecognizer>(
      lifetime(), [this](platform::UIGestureRecognizer&) { touchOutside(); });
  menuBackView_->addGestureRecognizer(tap);
  setAlpha(0);
  setBackgroundColor(UIColor::clearColor());
  addSubview(tableView());
}

// Creates the list on first use, so setters and layout steps go through this accessor rather than
// the field. The table gets weak references to the menu; strong ones would form a cycle, since the
// menu owns the table.
const std::shared_ptr<platform::UITableView>& PopupMenu::tableView() {
  if (!tableView_) {
    tableView_ =
        std::make_shared<platform::UITableView>(CGRect{}, platform::UITableViewStyle::plain);
    tableView_->setBackgroundColor(UIColor::clearColor());
    // An empty footer keeps a plain table from drawing separators for blank rows below the last
    // title.
    tableView_->setTableFooterView(std::make_shared<platform::UIView>());
    tableView_->setDelegate(weakSelf<platform::UITableViewDelegate>());
    tableView_->setDataSource(weakSelf<platform::UITableViewDataSource>());
    tableView_->setSeparatorStyle(platform::UITableViewCellSeparatorStyle::none);
  }
  return tableView_;
}

void PopupMenu::setIsShowShadow(bool show) {
  isShowShadow_ = show;
  layer().setShadowOpacity(show ? 0.5F : 0.0F);
  layer().setShadowOffset({0, 0});
  layer().setShadowRadius(show ? 2 : 0);
}

// Hiding the mask only makes it transparent: the view and its tap recognizer stay, so a tap
// outside still reaches touchOutside.
void PopupMenu::setShowMaskView(bool show) {
  showMaskView_ = show;
  menuBackView_->setBackgroundColor(show ? UIColor(0, 0, 0, 0.1) : UIColor::clearColor());
}

// Unlike the setters that merely store a value, this one lays out at once, because the row height
// feeds the menu's height and its choice of side.
void PopupMenu::setItemHeight(CGFloat height) {
  itemHeight_ = height;
  tableView()->setRowHeight(height);
  updateUI();
}

// Overwrites the text, background and separator colours together, so custom colours must be set
// after the type. It requests no redraw; updateUI does that.
void PopupMenu::setType(PopupMenuType type) {
  type_ = type;
  switch (type) {
    case PopupMenuType::dark:
      textColor_ = UIColor::lightGrayColor();
      backColor_ = UIColor(0.25, 0.27, 0.29, 1.0);
      separatorColor_ = UIColor::lightGrayColor();
      break;
    case PopupMenuType::none:
      textColor_ = UIColor::blackColor();
      backColor_ = UIColor::whiteColor();
      separatorColor_ = UIColor::clearColor();
      break;
    case PopupMenuType::defaultWhite:
      textColor_ = UIColor::blackColor();
      backColor_ = UIColor::whiteColor();
      separatorColor_ = UIColor::lightGrayColor();
      break;
  }
}

void PopupMenu::touchOutside() {
  if (dismissOnTouchOutside_) {
    dismiss();
  }
}

void PopupMenu::show() {
  const auto window = mainWindow();
  if (window) {
    // The mask goes in first so that the menu lies above it and receives the row taps.
    window->addSubview(menuBackView_);
    window->addSubview(std::static_pointer_cast<PopupMenu>(shared_from_this()));
  }
  // The bottom visible row is drawn without a separator, as the bubble's outline already closes
  // the list there.
  setLastVisibleSeparatorShown(false);
  if (auto observer = delegate()) {
    observer->popupMenuBeganShow();
  }
  // The starting scale is set outside the animation block; the block then animates from it to full
  // size.
  setTransform(CGAffineTransform::makeScale(kHiddenScale, kHiddenScale));
  auto self = std::static_pointer_cast<PopupMenu>(shared_from_this());
  UIView::animateWithDuration(
      kAnimationDuration,
      [this] {
        setTransform(CGAffineTransform::makeScale(1, 1));
        setAlpha(1);
        menuBackView_->setAlpha(1);
      },
      [self](bool) {
        if (auto observer = self->delegate()) {
          observer->popupMenudidShow();
        }
      });
}

void PopupMenu::dismiss() {
  if (auto observer = delegate()) {
    observer->popupMenuBeganDismiss();
  }
  auto self = std::static_pointer_cast<PopupMenu>(shared_from_this());
  UIView::animateWithDuration(
      kAnimationDuration,
      [this] {
        setTransform(CGAffineTransform::makeScale(kHiddenScale, kHiddenScale));
        setAlpha(0);
        menuBackView_->setAlpha(0);
      },
      [self](bool) {
        if (auto observer = self->delegate()) {
          observer->popupMenuDidDismiss();
        }
        self->setDelegate({});
        self->removeFromSuperview();
        self->menuBackView_->removeFromSuperview();
      });
}

void PopupMenu::updateUI() {
  const auto n = static_cast<std::int64_t>(titles_.size());
  const CGFloat w = itemWidth_;
  const CGFloat m = minSpace_;
  const CGFloat ah = arrowHeight_;
  const CGFloat bw = borderWidth_;
  const CGFloat sw = screenWidth();
  const CGFloat sh = screenHeight();
  // Height covers at most maxVisibleCount_ rows: 7 titles at 44 with no border give 5 * 44 = 220,
  // while 3 titles give 132. The remaining rows are reached by scrolling, and bouncing is on only
  // in that case.
  const CGFloat h = itemHeight_ * static_cast<CGFloat>(std::min(n, maxVisibleCount_)) + 2 * bw;

  tableView()->setBounces(maxVisibleCount_ < n);
  isChangeDirection_ = false;

  switch (priorityDirection_) {
    case PopupMenuPriorityDirection::top:
      // Flips when the menu would pass the bottom margin. With screen height 800, margin 10, arrow
      // 10, h 220 and point y 600, 790 < 830 holds, so the arrow moves to the bottom and the frame
      // runs from y 370 to 600.
      isChangeDirection_ = sh - m < point_.y + h + ah;
      arrowDirection_ =
          isChangeDirection_ ? MHPopupArrowDirection::bottom : MHPopupArrowDirection::top;
      break;
    case PopupMenuPriorityDirection::bottom:
      isChangeDirection_ = point_.y - h - ah < m;
      arrowDirection_ =
          isChangeDirection_ ? MHPopupArrowDirection::top : MHPopupArrowDirection::bottom;
      break;
    case PopupMenuPriorityDirection::left:
      isChangeDirection_ = sw - m < point_.x + w + ah;
      arrowDirection_ =
          isChangeDirection_ ? MHPopupArrowDirection::right : MHPopupArrowDirection::left;
      break;
    case PopupMenuPriorityDirection::right:
      isChangeDirection_ = point_.x - w - ah < m;
      arrowDirection_ =
          isChangeDirection_ ? MHPopupArrowDirection::left : MHPopupArrowDirection::right;
      break;
    default:
      arrowDirection_ = MHPopupArrowDirection::none;
      // With no arrow the direction cannot tell above from below, so isChangeDirection_ carries
      // that choice into the later steps.
      isChangeDirection_ = sh - m < point_.y + h + ah;
      break;
  }

  // The side must be known before either step. For top and bottom arrows setRelyRect changes only
  // y, so the arrow position just computed from x stays valid.
  setArrowPosition();
  setRelyRect();

  const CGFloat half = w * 0.5;
  // Centres the menu on the point unless setArrowPosition moved the arrow off the middle, which
  // means the menu is held against a side margin. Both places compute the half as w * 0.5, so the
  // centred case compares exactly equal.
  CGFloat x = point_.x - half;
  if (arrowPosition_ > half) {
    x = sw - m - w;
  } else if (arrowPosition_ < half) {
    x = m;
  }
  switch (arrowDirection_) {
    case MHPopupArrowDirection::top:
      setFrame({x, point_.y, w, h + ah});
      break;
    case MHPopupArrowDirection::bottom:
      setFrame({x, point_.y - ah - h, w, h + ah});
      break;
    case MHPopupArrowDirection::none:
      // No arrow is drawn here, but its height still serves as the gap between the point and the
      // menu.
      setFrame(isChangeDirection_ ? CGRect{x, point_.y - ah - h, w, h}
                                  : CGRect{x, point_.y + ah, w, h});
      break;
    case MHPopupArrowDirection::left:
      setFrame({point_.x, point_.y - arrowPosition_, w + ah, h});
      break;
    case MHPopupArrowDirection::right: {
      CGFloat rightX = point_.x - w - ah - 2 * bw;
      if (arrowPosition_ > itemHeight_ * 0.5) {
        rightX -= w * 0.5;
      }
      setFrame({rightX, point_.y - arrowPosition_, w + ah, h});
      break;
    }
  }

  // The frame has to be final before these two steps, since both read it back. It is rebuilt from
  // point_ on each pass, so the offset does not add up over repeated calls.
  setAnchorPoint();
  setOffset();
  tableView()->reloadData();
  setNeedsDisplay();
}

// Measures the arrow tip from the menu's left edge for top and bottom arrows. Otherwise, or with
// priority none, the stored position is kept.
void PopupMenu::setArrowPosition() {
  if (priorityDirection_ == PopupMenuPriorityDirection::none) {
    return;
  }
  if (arrowDirection_ != MHPopupArrowDirection::top &&
      arrowDirection_ != MHPopupArrowDirection::bottom) {
    return;
  }
  const CGFloat w = itemWidth_;
  const CGFloat rightLimit = screenWidth() - minSpace_;
  if (point_.x + w * 0.5 > rightLimit) {
    // With screen width 375, margin 10, w 150 and point x 340, the right limit is 365 and the
    // arrow sits at 150 - 25 = 125. updateUI then places the menu at x 215, and 215 + 125 is 340
    // again.
    arrowPosition_ = w - (rightLimit - point_.x);
  } else if (point_.x < minSpace_ + w * 0.5) {
    // With the same sizes and point x 40 the arrow sits at 30, and the menu at x 10.
    arrowPosition_ = point_.x - minSpace_;
  } else {
    arrowPosition_ = w * 0.5;
  }
}

// Re-anchors point_ to the edge that matches the chosen side, so a flipped menu points at the
// view's top edge instead of covering the view. A zero rectangle means the menu was given a bare
// point, which is left alone.
void PopupMenu::setRelyRect() {
  if (relyRect_.isZero()) {
    return;
  }
  const CGRect& r = relyRect_;
  switch (arrowDirection_) {
    case MHPopupArrowDirection::top:
      point_.y = r.origin.y + r.size.height;
      break;
    case MHPopupArrowDirection::bottom:
      point_.y = r.origin.y;
      break;
    case MHPopupArrowDirection::left:
    case MHPopupArrowDirection::right:
      point_ = {r.origin.x + r.size.width, r.origin.y + r.size.height * 0.5};
      break;
    default:
      point_ = {r.origin.x + r.size.width * 0.5,
                isChangeDirection_ ? r.origin.y : r.origin.y + r.size.height};
      break;
  }
}

// Puts the layer's anchor at the arrow tip so that the scaling in show and dismiss grows from and
// shrinks to that spot. An arrow at 125 of 150 gives about 0.83 along the edge. A zero width
// leaves early, as it would divide by zero.
void PopupMenu::setAnchorPoint() {
  if (itemWidth_ == 0) {
    return;
  }
  const CGRect frame = this->frame();
  const CGFloat along = arrowPosition_ / itemWidth_;
  CGPoint anchor{0.5, 0.5};
  switch (arrowDirection_) {
    case MHPopupArrowDirection::top:
      anchor = {along, 0};
      break;
    case MHPopupArrowDirection::bottom:
      anchor = {along, 1};
      break;
    case MHPopupArrowDirection::left:
    case MHPopupArrowDirection::right:
      anchor = {0, (itemHeight_ - arrowPosition_) / itemHeight_};
      break;
    case MHPopupArrowDirection::none:
      anchor = {along, isChangeDirection_ ? 1.0 : 0.0};
      break;
  }
  layer().setAnchorPoint(anchor);
  // Moving the anchor point shifts the layer on screen; restoring the saved frame puts it back.
  setFrame(frame);
}

// Top arrows push the menu down and bottom arrows push it up, so a positive offset widens the gap
// to the point.
void PopupMenu::setOffset() {
  if (itemWidth_ == 0) {
    return;
  }
  CGRect frame = this->frame();
  switch (arrowDirection_) {
    case MHPopupArrowDirection::top:
    case MHPopupArrowDirection::left:
      frame.origin.y += offset_;
      break;
    case MHPopupArrowDirection::bottom:
    case MHPopupArrowDirection::right:
      frame.origin.y -= offset_;
      break;
    default:
      break;
  }
  setFrame(frame);
}

// Ties the list to the menu's frame on every change. The list's place depends on arrowDirection_,
// so updateUI sets that field before it calls this.
void PopupMenu::setFrame(const CGRect& frame) {
  UIView::setFrame(frame);
  layoutTableView(frame);
}

// Keeps the list clear of the strip taken by the arrow. With w 150, arrow 10 and no border, a left
// arrow gives a frame 160 wide and a list 150 wide starting at x 10.
void PopupMenu::layoutTableView(const CGRect& f) {
  const CGFloat bw = borderWidth_;
  const CGFloat ah = arrowHeight_;
  switch (arrowDirection_) {
    case MHPopupArrowDirection::top:
      tableView()->setFrame({bw, bw + ah, f.size.width - 2 * bw, f.size.height - ah});
      break;
    case MHPopupArrowDirection::bottom:
      tableView()->setFrame({bw, bw, f.size.width - 2 * bw, f.size.height - ah});
      break;
    case MHPopupArrowDirection::left:
      tableView()->setFrame({bw + ah, bw, f.size.width - 2 * bw - ah, f.size.height});
      break;
    case MHPopupArrowDirection::right:
      tableView()->setFrame({bw, bw, f.size.width - 2 * bw - ah, f.size.height});
      break;
    case MHPopupArrowDirection::none:
      tableView()->setFrame({bw, bw, f.size.width - 2 * bw, f.size.height});
      break;
  }
}

// The view's own background is clear, so this path is the visible bubble. It uses the arrow fields
// left by the last updateUI, which also requests the redraw.
void PopupMenu::draw(const CGRect& rect) {
  UIView::draw(rect);
  const auto path =
      dajokit::bezierPath(rect.size, rectCorner_, cornerRadius_, borderWidth_, borderColor_,
                          backColor_, arrowPosition_, arrowWidth_, arrowHeight_, arrowDirection_);
  path.fill();
  path.stroke();
}

platform::NSInteger PopupMenu::tableViewNumberOfRowsInSection(platform::UITableView&,
                                                              platform::NSInteger) {
  return static_cast<platform::NSInteger>(titles_.size());
}

std::shared_ptr<platform::UITableViewCell> PopupMenu::tableViewCellForRowAtIndexPath(
    platform::UITableView& tableView, const platform::NSIndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<PopupMenuCell>(
      tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<PopupMenuCell>(platform::UITableViewCellStyle::value1, kCellIdentifier);
    cell->textLabel()->setNumberOfLines(0);
  }
  // A reused cell still shows its former row, so text, colours and image are all set again below.
  // Zero lines, set at creation, means no limit on wrapping.
  const auto row = static_cast<std::size_t>(indexPath.row);
  cell->setBackgroundColor(UIColor::clearColor());
  cell->textLabel()->setTextColor(textColor_);
  cell->textLabel()->setFont(platform::UIFont::systemFontOfSize(fontSize_));
  cell->textLabel()->setText(row < titles_.size() ? titles_[row] : std::string());
  if (separatorColor_) {
    cell->setSeparatorColor(*separatorColor_);
    cell->setNeedsDisplay();
  }
  // The icon list may be shorter than the titles: with 3 titles and 2 icons the third row gets a
  // null image, which also clears one left by reuse.
  cell->imageView()->setImage(row < images_.size() ? platform::UIImage::imageNamed(images_[row])
                                                   : nullptr);
  return cell;
}

void PopupMenu::tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                                 const platform::NSIndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= titles_.size()) {
    return;
  }
  // The callback or the observer may drop the last outside reference to the menu.
  auto self = std::static_pointer_cast<PopupMenu>(shared_from_this());
  if (didSelectRow_) {
    // A copy is called because the callback receives the menu and may replace didSelectRow_ while
    // it is still running.
    const DidSelectRow callback = didSelectRow_;
    callback(indexPath.row, titles_[row], *this);
    // Read after the callback returns, so the callback can still decide whether this tap closes
    // the menu.
    if (dismissOnSelected_) {
      dismiss();
    }
  }
  if (auto observer = delegate()) {
    observer->popupMenuDidSelected(indexPath.row, *this);
    if (dismissOnSelected_) {
      dismiss();
    }
  }
}

void PopupMenu::scrollViewWillBeginDragging(platform::UIScrollView&) {
  // Once the list moves, the bottom row no longer stays at the bottom, so its separator is
  // restored; the row that ends up last loses its own after deceleration.
  setLastVisibleSeparatorShown(true);
}

void PopupMenu::scrollViewDidEndDecelerating(platform::UIScrollView&) {
  setLastVisibleSeparatorShown(false);
}

std::shared_ptr<PopupMenuCell> PopupMenu::getLastVisibleCell() {
  auto rows = tableView()->indexPathsForVisibleRows();
  if (rows.empty()) {
    return nullptr;
  }
  // Sorts by row so that back() is the lowest visible row whatever order the table returned; the
  // section is not compared.
  std::sort(
      rows.begin(), rows.end(),
      [](const platform::NSIndexPath& a, const platform::NSIndexPath& b) { return a.row < b.row; });
  return std::dynamic_pointer_cast<PopupMenuCell>(tableView()->cellForRowAtIndexPath(rows.back()));
}

void PopupMenu::setLastVisibleSeparatorShown(bool shown) {
  // Does nothing when no row is visible or the cell is not a PopupMenuCell.
  if (auto cell = getLastVisibleCell()) {
    cell->setIsShowSeparator(shown);
    cell->setNeedsDisplay();
  }
}

}  // namespace dajo
