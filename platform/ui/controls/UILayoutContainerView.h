#pragma once

#include <vector>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/NSLayoutConstraint.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// A view that places its subviews by the constraints it holds, on every layout pass.
class PLATFORM_UI_CONTROLS_EXPORT UILayoutContainerView : public UIView {
 public:
  using UIView::UIView;

  void addConstraint(const NSLayoutConstraint& constraint);
  const std::vector<NSLayoutConstraint>& constraints() const { return constraints_; }

  void layoutSubviews() override;

 private:
  std::vector<NSLayoutConstraint> constraints_;
};

}  // namespace platform
