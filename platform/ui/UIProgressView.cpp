/*
 * Stores progress within 0 to 1; NaN becomes 0, since clamping would keep it.
 */
#include "platform/ui/UIProgressView.h"

#include <algorithm>
#include <cmath>

namespace platform {

void UIProgressView::setProgress(float progress, bool) {
  progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
}

}  // namespace platform
