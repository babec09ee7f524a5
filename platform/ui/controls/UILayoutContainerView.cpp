/*
 * Collects constraints in the order they are added and hands the whole list to NSLayoutEngine on
 * each layout pass.
 */
#include "platform/ui/controls/UILayoutContainerView.h"

#include "platform/ui/controls/NSLayoutEngine.h"

namespace platform {

void UILayoutContainerView::addConstraint(const NSLayoutConstraint& constraint) {
  constraints_.push_back(constraint);
  setNeedsLayout();
}

void UILayoutContainerView::layoutSubviews() {
  NSLayoutEngine::layout(*this, constraints_);
}

}  // namespace platform
