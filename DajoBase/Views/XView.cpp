/*
 * Runs the virtual configStyles after the base's awakeFromNib, so a subclass's override is used.
 */
#include "DajoBase/Views/XView.h"

namespace dajo {

XView::XView(const platform::CGRect& frame) : UIView(frame) {}

XView::XView(const platform::NSCoder& coder) : UIView(coder) {}

void XView::configStyles() {}

void XView::awakeFromNib() {
  UIView::awakeFromNib();
  configStyles();
}

}  // namespace dajo
