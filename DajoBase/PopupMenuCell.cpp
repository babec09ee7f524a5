/*
 * Draws a popup row as a normal table cell plus an optional hairline along its bottom edge, using
 * the flag and colour set when drawing happens.
 */
#include "DajoBase/PopupMenuCell.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/UIBezierPath.h"

namespace dajo {

PopupMenuCell::PopupMenuCell(platform::UITableViewCellStyle style,
                             std::optional<std::string> reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

PopupMenuCell::PopupMenuCell(const platform::NSCoder& coder) : UITableViewCell(coder) {
  std::fprintf(stderr, "Fatal error: init(coder:) has not been implemented: file %s\n",
               "DajoBase/PopupMenuCell");
  std::abort();
}

void PopupMenuCell::draw(const platform::CGRect& rect) {
  UITableViewCell::draw(rect);
  if (!isShowSeparator_) {
    return;
  }
  separatorColor_.setFill();
  // The line lies inside the row: with a height of 44 it fills from 43.5 to 44, so the next row
  // can't cover it.
  const auto line =
      platform::UIBezierPath::bezierPathWithRect({0, rect.size.height - 0.5, rect.size.width, 0.5});
  line.fillWithBlendMode(platform::CGBlendMode::normal, 1.0);
}

}  // namespace dajo
