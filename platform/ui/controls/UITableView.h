#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/UIScrollView.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/controls/UITableViewDelegate.h"

namespace platform {

enum class UITableViewStyle { plain, grouped };
enum class UITableViewCellSeparatorStyle { none, singleLine };

// A scrolling list of rows of one height, sections one after another, then the footer view.
// It asks its data source for the cells of the rows that are on screen and puts cells that
// scroll away into a pool by reuse identifier. Rows are loaded at the first layout or query,
// and again at each reloadData. A tap on a row selects it and tells the delegate.
class PLATFORM_UI_CONTROLS_EXPORT UITableView : public UIScrollView {
 public:
  explicit UITableView(const CGRect& frame = {}, UITableViewStyle style = UITableViewStyle::plain);

  UITableViewStyle style() const { return style_; }
  std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
  }
  std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat height);
  UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  // Takes effect at the next layout of the rows.
  void setSeparatorStyle(UITableViewCellSeparatorStyle style) { separatorStyle_ = style; }
  const std::optional<UIColor>& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<UIColor> color) { separatorColor_ = color; }
  const std::shared_ptr<UIView>& tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<UIView> view);

  void reloadData();
  NSInteger numberOfSections();
  NSInteger numberOfRowsInSection(NSInteger section);
  CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
  std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);

  // A cell from the pool, or null when none waits under that identifier.
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // The cell shown for the row, or null when the row is not on screen.
  std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
  // The rows on screen, in order.
  std::vector<NSIndexPath> indexPathsForVisibleRows();
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells();

  std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const NSIndexPath& indexPath);
  void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);

  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;
  void layoutSubviews() override;
  void touchesEnded(const UITouch& touch) override;

 private:
  void loadIfNeeded();
  void layoutRows();
  std::optional<NSIndexPath> indexPathForRowIndex(NSInteger index) const;
  NSInteger rowIndexOf(const NSIndexPath& indexPath) const;
  NSInteger totalRows() const;

  UITableViewStyle style_;
  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  CGFloat rowHeight_ = 44;
  UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::singleLine;
  std::optional<UIColor> separatorColor_ = UIColor::lightGrayColor();
  std::shared_ptr<UIView> footerView_;
  bool loaded_ = false;
  std::vector<NSInteger> rowsPerSection_;
  std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
  std::optional<NSIndexPath> selected_;
};

}  // namespace platform
