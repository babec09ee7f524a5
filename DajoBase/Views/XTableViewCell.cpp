/*
 * Ties the configStyles hook to awakeFromNib.
 */
#include "DajoBase/Views/XTableViewCell.h"

namespace dajo {

XTableViewCell::XTableViewCell(platform::UITableViewCellStyle style,
                               std::optional<std::string> reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

XTableViewCell::XTableViewCell(const platform::NSCoder& coder) : UITableViewCell(coder) {}

void XTableViewCell::configStyles() {}

void XTableViewCell::awakeFromNib() {
  // The base goes first, so a configStyles override runs after the base class has done its waking.
  UITableViewCell::awakeFromNib();
  configStyles();
}

}  // namespace dajo
