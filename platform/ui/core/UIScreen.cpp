/*
 * Holds the one main screen, created on first use. A mutex guards each read and write and values
 * are returned as copies, but bounds and scale read in turn may straddle a change.
 */
#include "platform/ui/core/UIScreen.h"

namespace platform {

UIScreen& UIScreen::mainScreen() {
  static UIScreen screen;
  return screen;
}

CGRect UIScreen::bounds() const {
  std::lock_guard lock(mutex_);
  return bounds_;
}

void UIScreen::setBounds(const CGRect& bounds) {
  std::lock_guard lock(mutex_);
  bounds_ = bounds;
}

CGFloat UIScreen::scale() const {
  std::lock_guard lock(mutex_);
  return scale_;
}

void UIScreen::setScale(CGFloat scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

}  // namespace platform
