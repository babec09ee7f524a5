#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DajoBase/Export.h"
#include "DajoBase/PopupMenuDelegate.h"
#include "DajoBase/PopupMenuPriorityDirection.h"
#include "DajoBase/PopupMenuType.h"
#include "DajoKit/MHPopupArrowDirection.h"
#include "platform/ui/controls/UITableView.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIRectCorner.h"
#include "platform/ui/core/UIView.h"

namespace dajo {

// Declared rather than included, since only a shared_ptr to it appears below. Code that uses the
// cell's members includes PopupMenuCell.h itself.
class PopupMenuCell;

// A list of text rows inside a speech-bubble outline whose arrow points at a spot on screen.
// It lies over the whole key window above a tinted mask; it is shown once, by the class
// operation that creates it, and removed from the window when dismissed.
class DAJOBASE_EXPORT PopupMenu : public platform::UIView,
                                  public platform::UITableViewDataSource,
                                  public platform::UITableViewDelegate {
 public:
  using CGFloat = platform::CGFloat;
  using CGPoint = platform::CGPoint;
  using CGRect = platform::CGRect;
  using UIColor = platform::UIColor;
  using DidSelectRow =
      std::function<void(std::int64_t index, const std::string& title, PopupMenu& menu)>;
  using OtherSettings = std::function<void(PopupMenu& menu)>;
  using Icons = std::optional<std::vector<std::string>>;

  // Each creates a menu, lets `otherSettings` adjust it (where given), shows it over the key
  // window and returns it. Points and views are anchored in key-window coordinates.
  static std::shared_ptr<PopupMenu> showAtPoint(CGPoint point, std::vector<std::string> titles,
                                                Icons icons, CGFloat menuWidth,
                                                std::weak_ptr<PopupMenuDelegate> delegate,
                                                const OtherSettings& otherSettings);
  // The type of the fifth argument picks the overload: a matching lambda converts only to
  // DidSelectRow, a shared_ptr to a delegate only to the weak pointer.
  static std::shared_ptr<PopupMenu> showAtPoint(CGPoint point, std::vector<std::string> titles,
                                                Icons icons, CGFloat menuWidth,
                                                DidSelectRow didSelectRow,
                                                const OtherSettings& otherSettings);
  // Points at the middle of the view's bottom edge.
  static std::shared_ptr<PopupMenu> showRelyOnView(const platform::UIView& view,
                                                   std::vector<std::string> titles, Icons icons,
                                                   CGFloat menuWidth,
                                                   std::weak_ptr<PopupMenuDelegate> delegate);
  static std::shared_ptr<PopupMenu> showRelyOnView(const platform::UIView& view,
                                                   std::vector<std::string> titles, Icons icons,
                                                   CGFloat menuWidth, DidSelectRow didSelectRow,
                                                   const OtherSettings& otherSettings);
  // A separate overload instead of a default argument on the one above, so both delegate forms
  // exist as functions of their own. The callback form has no short version and needs its settings
  // argument.
  static std::shared_ptr<PopupMenu> showRelyOnView(const platform::UIView& view,
                                                   std::vector<std::string> titles, Icons icons,
                                                   CGFloat menuWidth,
                                                   std::weak_ptr<PopupMenuDelegate> delegate,
                                                   const OtherSettings& otherSettings);

  // The default argument makes this the default constructor as well. The field initialisers at the
  // end of the class run before the constructor body, so code there already sees the default
  // settings.
  explicit PopupMenu(const CGRect& frame = {});
  // Menus are built in code only; loading one from an interface description stops the program.
  explicit PopupMenu(const platform::NSCoder& coder);
  ~PopupMenu() override;

  // Settings.
  virtual const DidSelectRow& didSelectRow() const { return didSelectRow_; }
  virtual void setDidSelectRow(DidSelectRow callback) { didSelectRow_ = std::move(callback); }
  virtual CGFloat cornerRadius() const { return cornerRadius_; }
  virtual void setCornerRadius(CGFloat radius) { cornerRadius_ = radius; }
  virtual platform::UIRectCorner rectCorner() const { return rectCorner_; }
  virtual void setRectCorner(platform::UIRectCorner corners) { rectCorner_ = corners; }
  virtual bool isShowShadow() const { return isShowShadow_; }
  // This setter, setShowMaskView, setItemHeight and setType have no inline body. Change these
  // values through them and not through the fields, so that whatever they update along with the
  // value stays in step.
  virtual void setIsShowShadow(bool show);
  virtual bool showMaskView() const { return showMaskView_; }
  virtual void setShowMaskView(bool show);
  // When false a tapped row is reported and the menu stays open.
  virtual bool dismissOnSelected() const { return dismissOnSelected_; }
  virtual void setDismissOnSelected(bool dismiss) { dismissOnSelected_ = dismiss; }
  virtual bool dismissOnTouchOutside() const { return dismissOnTouchOutside_; }
  virtual void setDismissOnTouchOutside(bool dismiss) { dismissOnTouchOutside_ = dismiss; }
  virtual CGFloat fontSize() const { return fontSize_; }
  virtual void setFontSize(CGFloat size) { fontSize_ = size; }
  virtual const UIColor& textColor() const { return textColor_; }
  virtual void setTextColor(const UIColor& color) { textColor_ = color; }
  virtual CGFloat offset() const { return offset_; }
  virtual void setOffset(CGFloat offset) { offset_ = offset; }
  virtual CGFloat borderWidth() const { return borderWidth_; }
  virtual void setBorderWidth(CGFloat width) { borderWidth_ = width; }
  virtual const UIColor& borderColor() const { return borderColor_; }
  virtual void setBorderColor(const UIColor& color) { borderColor_ = color; }
  virtual CGFloat arrowWidth() const { return arrowWidth_; }
  virtual void setArrowWidth(CGFloat width) { arrowWidth_ = width; }
  virtual CGFloat arrowHeight() const { return arrowHeight_; }
  virtual void setArrowHeight(CGFloat height) { arrowHeight_ = height; }
  virtual CGFloat arrowPosition() const { return arrowPosition_; }
  // Stores a given value, while the overload without arguments further down is a layout step.
  // setRelyRect and setOffset come in the same two forms, so leaving out the argument still
  // compiles but runs the layout step instead.
  virtual void setArrowPosition(CGFloat position) { arrowPosition_ = position; }
  virtual dajokit::MHPopupArrowDirection arrowDirection() const { return arrowDirection_; }
  virtual void setArrowDirection(dajokit::MHPopupArrowDirection direction) {
    arrowDirection_ = direction;
  }
  virtual PopupMenuPriorityDirection priorityDirection() const { return priorityDirection_; }
  // Records a preference only. The edge that carries the arrow is kept apart in arrowDirection_,
  // which this call leaves unchanged, so the two can differ.
  virtual void setPriorityDirection(PopupMenuPriorityDirection direction) {
    priorityDirection_ = direction;
  }
  virtual std::int64_t maxVisibleCount() const { return maxVisibleCount_; }
  virtual void setMaxVisibleCount(std::int64_t count) { maxVisibleCount_ = count; }
  virtual const UIColor& backColor() const { return backColor_; }
  virtual void setBackColor(const UIColor& color) { backColor_ = color; }
  virtual CGFloat itemHeight() const { return itemHeight_; }
  virtual void setItemHeight(CGFloat height);
  virtual PopupMenuType type() const { return type_; }
  virtual void setType(PopupMenuType type);
  // Locks the weak reference, so the result is null when no delegate was set or when it has been
  // destroyed; test it before use. While the caller holds the result, the delegate stays alive.
  virtual std::shared_ptr<PopupMenuDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<PopupMenuDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Layout state, set by the show operations and the layout.
  virtual const std::shared_ptr<platform::UIView>& menuBackView() const { return menuBackView_; }
  virtual CGRect relyRect() const { return relyRect_; }
  virtual void setRelyRect(const CGRect& rect) { relyRect_ = rect; }
  virtual CGFloat minSpace() const { return minSpace_; }
  virtual void setMinSpace(CGFloat space) { minSpace_ = space; }
  virtual CGFloat itemWidth() const { return itemWidth_; }
  virtual void setItemWidth(CGFloat width) { itemWidth_ = width; }
  virtual const std::vector<std::string>& titles() const { return titles_; }
  // Replaces the titles alone. images_ keeps its contents and length, so a caller that swaps the
  // rows sets both lists.
  virtual void setTitles(std::vector<std::string> titles) { titles_ = std::move(titles); }
  virtual const std::vector<std::string>& images() const { return images_; }
  virtual void setImages(std::vector<std::string> images) { images_ = std::move(images); }
  virtual CGPoint point() const { return point_; }
  virtual void setPoint(CGPoint point) { point_ = point; }
  virtual bool isChangeDirection() const { return isChangeDirection_; }
  virtual void setIsChangeDirection(bool changed) { isChangeDirection_ = changed; }
  virtual const std::optional<UIColor>& separatorColor() const { return separatorColor_; }
  virtual void setSeparatorColor(std::optional<UIColor> color) { separatorColor_ = color; }
  // Not const, unlike the other getters, so a const menu gives no access to its table. The
  // reference is to the menu's own pointer; copy it if the table must outlive the menu.
  virtual const std::shared_ptr<platform::UITableView>& tableView();

  virtual void setDefaultSettings();
  // The mask was tapped.
  virtual void touchOutside();
  // Closes the menu with an animation and removes it from the window.
  virtual void dismiss();
  // Recomputes the side, the arrow and the frame from the current settings.
  virtual void updateUI();
  // Layout steps of updateUI.
  virtual void setArrowPosition();
  virtual void setRelyRect();
  virtual void setAnchorPoint();
  virtual void setOffset();

  // Frame changes made through a UIView reference arrive here too. A step reached from here that
  // sets the frame again re-enters this method, so such a chain needs a condition that ends it.
  void setFrame(const CGRect& frame) override;
  void draw(const CGRect& rect) override;

  // List data source and delegate.
  platform::NSInteger tableViewNumberOfRowsInSection(platform::UITableView& tableView,
                                                     platform::NSInteger section) override;
  std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
      platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                        const platform::NSIndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::UIScrollView& scrollView) override;

 private:
  // Shown once, by the class operation that created the menu.
  virtual void show();

  static std::shared_ptr<PopupMenu> makeRelyOnView(const platform::UIView& view,
                                                   bool pointAtCentre);
  // What every show operation does with a placed menu: its content, laid out; the caller's
  // settings, then the delegate where one was given; laid out again, and shown.
  static std::shared_ptr<PopupMenu> present(
      std::shared_ptr<PopupMenu> menu, std::vector<std::string> titles, Icons icons,
      CGFloat menuWidth, const OtherSettings& otherSettings,
      std::optional<std::weak_ptr<PopupMenuDelegate>> delegate = std::nullopt);
  void setContent(std::vector<std::string> titles, Icons icons, CGFloat menuWidth);
  void layoutTableView(const CGRect& frame);
  std::shared_ptr<PopupMenuCell> getLastVisibleCell();
  void setLastVisibleSeparatorShown(bool shown);
  // A weak reference to this menu as one of its bases, usable during construction.
  template <class T>
  std::weak_ptr<T> weakSelf() {
    return std::shared_ptr<T>(lifetime().lock(), this);
  }

  // Lives as long as the menu does. A callback that captures a shared_ptr to this menu would keep
  // it alive in a cycle; use the `menu` argument instead.
  DidSelectRow didSelectRow_;
  CGFloat cornerRadius_ = 5;
  platform::UIRectCorner rectCorner_ = platform::UIRectCorner::allCorners;
  bool isShowShadow_ = true;
  bool showMaskView_ = true;
  bool dismissOnSelected_ = true;
  bool dismissOnTouchOutside_ = true;
  CGFloat fontSize_ = 15;
  UIColor textColor_ = UIColor::blackColor();
  CGFloat offset_ = 0;
  CGFloat borderWidth_ = 0;
  UIColor borderColor_ = UIColor::lightGrayColor();
  CGFloat arrowWidth_ = 15;
  CGFloat arrowHeight_ = 10;
  CGFloat arrowPosition_ = 0;
  // Starts on the same edge as priorityDirection_, so a fresh menu's arrow and preference agree
  // until one of them is changed.
  dajokit::MHPopupArrowDirection arrowDirection_ = dajokit::MHPopupArrowDirection::top;
  PopupMenuPriorityDirection priorityDirection_ = PopupMenuPriorityDirection::top;
  // Five rows of the default itemHeight_ of 44 come to 220 points.
  std::int64_t maxVisibleCount_ = 5;
  UIColor backColor_ = UIColor::whiteColor();
  CGFloat itemHeight_ = 44;
  PopupMenuType type_ = PopupMenuType::defaultWhite;
  // Weak, so a delegate that owns the menu forms no ownership cycle with it.
  std::weak_ptr<PopupMenuDelegate> delegate_;

  // Null until assigned, and menuBackView() passes that null on.
  std::shared_ptr<platform::UIView> menuBackView_;
  CGRect relyRect_;
  CGFloat minSpace_ = 10;
  CGFloat itemWidth_ = 0;
  std::vector<std::string> titles_;
  std::vector<std::string> images_;
  CGPoint point_;
  bool isChangeDirection_ = false;
  // Empty means that no colour was chosen, which differs from a clear colour. PopupMenuCell has
  // its own default, light grey.
  std::optional<UIColor> separatorColor_;
  std::shared_ptr<platform::UITableView> tableView_;
};

}  // namespace dajo
