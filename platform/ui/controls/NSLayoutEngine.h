#pragma once

#include <vector>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/NSLayoutConstraint.h"

namespace platform {

class UIView;

// Turns a view's constraints into frames of its direct subviews. Equalities fix edges, centres
// and sizes; a size left open takes the view's own content size (an image's size, a label's
// text wrapped at its width); an inequality left open is met at its bound; what is still open
// keeps the current frame. A required constraint that contradicts earlier ones is dropped, as
// the platform breaks one of a conflicting set. Constraints naming views that are not
// `container` or its subviews are ignored.
class PLATFORM_UI_CONTROLS_EXPORT NSLayoutEngine {
 public:
  static void layout(UIView& container, const std::vector<NSLayoutConstraint>& constraints);
};

}  // namespace platform
