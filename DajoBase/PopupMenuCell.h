#pragma once

#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/core/UIColor.h"

namespace dajo {

// A popup menu row: a cell that draws its own thin bottom separator, so that the menu can hide
// the one under its last visible row.
class DAJOBASE_EXPORT PopupMenuCell : public platform::UITableViewCell {
 public:
  PopupMenuCell(platform::UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
  // Rows are built in code only; loading one from an interface description stops the program.
  explicit PopupMenuCell(const platform::NSCoder& coder);

  bool isShowSeparator() const { return isShowSeparator_; }
  void setIsShowSeparator(bool show) { isShowSeparator_ = show; }
  const platform::UIColor& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const platform::UIColor& color) { separatorColor_ = color; }

  void draw(const platform::CGRect& rect) override;

 private:
  bool isShowSeparator_ = true;
  platform::UIColor separatorColor_ = platform::UIColor::lightGrayColor();
};

}  // namespace dajo
