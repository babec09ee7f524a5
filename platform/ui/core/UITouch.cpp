/*
 * Converts a touch's window positions to a view's coordinates. The null passed on stands for the
 * root of that view's tree, which is the window when the view is inside it.
 */
#include "platform/ui/core/UITouch.h"

#include "platform/ui/core/UIView.h"

namespace platform {

CGPoint UITouch::locationInView(const UIView* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
  return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

}  // namespace platform
