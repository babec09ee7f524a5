/*
 * Shows a long list with cells only for the rows inside the bounds. reloadData caches the row
 * counts from the data source, and layoutRows then works from those counts: it sizes the content,
 * moves cells that left the bounds to the reuse pool and asks the source for the missing ones.
 * Scrolling changes the bounds, which runs layoutRows again. Queries and layout go through
 * loadIfNeeded first, because before the first load the counts are empty.
 */
#include "platform/ui/controls/UITableView.h"

#include <cmath>

namespace platform {

UITableView::UITableView(const CGRect& frame, UITableViewStyle style)
    : UIScrollView(frame), style_(style) {}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
  // Row events use this pointer and scroll events the base class's, so both must be set; the copy
  // comes before the move.
  delegate_ = delegate;
  setScrollDelegate(std::move(delegate));
}

void UITableView::setRowHeight(CGFloat height) {
  rowHeight_ = height;
  // Before the first load there are no rows to place, and the load itself lays them out with the
  // new height.
  if (loaded_)
    layoutRows();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
  if (footerView_)
    footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (footerView_)
    addSubview(footerView_);
  if (loaded_)
    layoutRows();
}

void UITableView::reloadData() {
  loaded_ = true;
  selected_.reset();
  rowsPerSection_.clear();
  if (const auto source = dataSource()) {
    // Negative counts from the source become 0, which keeps the sums and index arithmetic below
    // valid.
    const NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInTableView(*this));
    for (NSInteger s = 0; s < sections; ++s) {
      rowsPerSection_.push_back(
          std::max<NSInteger>(0, source->tableViewNumberOfRowsInSection(*this, s)));
    }
  }
  // The shown cells are taken out before layout because their paths belong to the old counts:
  // rowIndexOf could read past the new rowsPerSection_. It also makes the source supply each
  // visible row afresh.
  const auto shown = std::move(visible_);
  visible_.clear();
  for (const auto& [indexPath, cell] : shown) {
    cell->removeFromSuperview();
    // A cell without an identifier could not be found again, so it is let go instead of pooled.
    if (const auto& id = cell->reuseIdentifier()) {
      cell->prepareForReuse();
      reusePool_[*id].push_back(cell);
    }
  }
  layoutRows();
}

void UITableView::loadIfNeeded() {
  if (!loaded_)
    reloadData();
}

NSInteger UITableView::numberOfSections() {
  loadIfNeeded();
  return static_cast<NSInteger>(rowsPerSection_.size());
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) {
  loadIfNeeded();
  if (section < 0 || section >= numberOfSections())
    return 0;
  return rowsPerSection_[static_cast<std::size_t>(section)];
}

NSInteger UITableView::totalRows() const {
  NSInteger total = 0;
  for (const NSInteger rows : rowsPerSection_)
    total += rows;
  return total;
}

// Position of a row counted across all sections. With 3 and 2 rows, section 1 row 1 gives 3 + 1 =
// 4. The section must exist, as it is not checked here.
NSInteger UITableView::rowIndexOf(const NSIndexPath& indexPath) const {
  NSInteger index = 0;
  for (NSInteger s = 0; s < indexPath.section; ++s)
    index += rowsPerSection_[static_cast<std::size_t>(s)];
  return index + indexPath.row;
}

// Reverse of rowIndexOf: with 3 and 2 rows, index 4 passes section 0, becomes 1 and gives section
// 1 row 1. Empty sections are stepped over, and an index past the last row gives no path.
std::optional<NSIndexPath> UITableView::indexPathForRowIndex(NSInteger index) const {
  if (index < 0)
    return std::nullopt;
  for (std::size_t s = 0; s < rowsPerSection_.size(); ++s) {
    if (index < rowsPerSection_[s])
      return NSIndexPath{static_cast<NSInteger>(s), index};
    index -= rowsPerSection_[s];
  }
  return std::nullopt;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) {
  loadIfNeeded();
  // The section is checked before its row count is read, and an unknown row gives an empty
  // rectangle.
  if (indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.row < 0 ||
      indexPath.row >= rowsPerSection_[static_cast<std::size_t>(indexPath.section)]) {
    return {};
  }
  return {0, static_cast<CGFloat>(rowIndexOf(indexPath)) * rowHeight_, bounds().size.width,
          rowHeight_};
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
  loadIfNeeded();
  if (rowHeight_ <= 0 || point.y < 0 || point.x < 0 || point.x >= bounds().size.width) {
    return std::nullopt;
  }
  // With rows 44 high, y = 100 falls in row 2. A point over the footer gives an index past the
  // last row and so no path.
  return indexPathForRowIndex(static_cast<NSInteger>(std::floor(point.y / rowHeight_)));
}

void UITableView::layoutRows() {
  const CGRect b = bounds();
  const NSInteger total = totalRows();
  const CGFloat rowsHeight = rowHeight_ > 0 ? static_cast<CGFloat>(total) * rowHeight_ : 0;
  const CGFloat footerHeight = footerView_ ? footerView_->frame().size.height : 0;
  setContentSize({b.size.width, rowsHeight + footerHeight});
  if (footerView_)
    footerView_->setFrame({0, rowsHeight, b.size.width, footerHeight});

  // This empty range stands when nothing can be shown: the first loop then recycles every cell and
  // the second creates none.
  NSInteger first = 0;
  NSInteger last = -1;
  if (rowHeight_ > 0 && b.size.height > 0 && total > 0) {
    first = std::max<NSInteger>(0, static_cast<NSInteger>(std::floor(b.minY() / rowHeight_)));
    // A row that merely touches the bottom edge is left out: with rows 44 high and bounds from 50
    // to 220, first is 1 and last is 5 - 1 = 4.
    last = std::min<NSInteger>(total - 1,
                               static_cast<NSInteger>(std::ceil(b.maxY() / rowHeight_)) - 1);
  }
  for (auto it = visible_.begin(); it != visible_.end();) {
    const NSInteger index = rowIndexOf(it->first);
    if (index >= first && index <= last) {
      ++it;
      continue;
    }
    // This copy keeps the cell alive once erase has dropped the map's reference.
    const auto cell = it->second;
    it = visible_.erase(it);
    cell->removeFromSuperview();
    if (const auto& id = cell->reuseIdentifier()) {
      cell->prepareForReuse();
      reusePool_[*id].push_back(cell);
    }
  }
  // Cells are requested after the recycling above, so the source can dequeue those that have just
  // scrolled away.
  const auto source = dataSource();
  for (NSInteger index = first; index <= last; ++index) {
    const auto indexPath = *indexPathForRowIndex(index);
    auto& cell = visible_[indexPath];
    if (!cell) {
      cell = source ? source->tableViewCellForRowAtIndexPath(*this, indexPath) : nullptr;
      // The entry is removed when the source gives no cell, so visible_ keeps no null and the row
      // is asked for again at the next layout.
      if (!cell) {
        visible_.erase(indexPath);
        continue;
      }
      addSubview(cell);
    }
    // Cells that stayed on screen are updated too, since the width, row height or separator may
    // have changed.
    cell->setFrame({0, static_cast<CGFloat>(index) * rowHeight_, b.size.width, rowHeight_});
    cell->setListSeparatorColor(separatorStyle_ == UITableViewCellSeparatorStyle::singleLine
                                    ? separatorColor_
                                    : std::nullopt);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
  }
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty())
    return nullptr;
  // The cell leaves the pool here, so it cannot be handed out twice; it returns when its row
  // scrolls away or the table reloads.
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  return cell;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) {
  loadIfNeeded();
  const auto it = visible_.find(indexPath);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
  loadIfNeeded();
  std::vector<NSIndexPath> rows;
  for (const auto& [indexPath, cell] : visible_)
    rows.push_back(indexPath);
  return rows;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
  loadIfNeeded();
  std::vector<std::shared_ptr<UITableViewCell>> cells;
  for (const auto& [indexPath, cell] : visible_)
    cells.push_back(cell);
  return cells;
}

void UITableView::selectRowAtIndexPath(const NSIndexPath& indexPath) {
  if (selected_)
    deselectRowAtIndexPath(*selected_, false);
  selected_ = indexPath;
  if (auto cell = cellForRowAtIndexPath(indexPath))
    cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool) {
  // Only the selected row can be deselected; any other path changes nothing.
  if (selected_ != indexPath)
    return;
  selected_.reset();
  if (auto cell = cellForRowAtIndexPath(indexPath))
    cell->setSelected(false);
}

void UITableView::setFrame(const CGRect& frame) {
  UIScrollView::setFrame(frame);
  if (loaded_)
    layoutRows();
}

// The content offset is the bounds origin, so each scroll step passes here and the new rows are in
// place before the delegate's scrollViewDidScroll.
void UITableView::setBounds(const CGRect& bounds) {
  UIScrollView::setBounds(bounds);
  if (loaded_)
    layoutRows();
}

void UITableView::layoutSubviews() {
  loadIfNeeded();
  layoutRows();
}

// Only a touch that did not become a drag gets here: the pan takes the others.
void UITableView::touchesEnded(const UITouch& touch) {
  const auto indexPath = indexPathForRowAtPoint(touch.locationInView(this));
  if (!indexPath)
    return;
  // Selected before the delegate is told, so that the delegate already finds this row in
  // indexPathForSelectedRow.
  selectRowAtIndexPath(*indexPath);
  if (auto delegate = this->delegate())
    delegate->tableViewDidSelectRowAtIndexPath(*this, *indexPath);
}

}  // namespace platform
