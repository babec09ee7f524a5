#pragma once

#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "platform/ui/controls/UITableViewCell.h"

namespace dajo {

// Base of the app's list cells: configStyles runs once the cell has been loaded from an
// interface description, never after construction in code.
class DAJOBASE_EXPORT XTableViewCell : public platform::UITableViewCell {
 public:
  XTableViewCell(platform::UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
  // May fail like the base's archive construction (see platform::UINib).
  explicit XTableViewCell(const platform::NSCoder& coder);

  // Does nothing; subclasses configure their styles here.
  virtual void configStyles();
  void awakeFromNib() override;
};

}  // namespace dajo
