/*
 * Passes the colour to the current graphics context as its fill colour, stroke colour or both;
 * with no current context the calls do nothing.
 */
#include "platform/ui/core/UIColor.h"

#include "platform/ui/core/CGContext.h"

namespace platform {

void UIColor::setFill() const {
  if (auto* context = CGContext::current())
    context->setFillColor(*this);
}

void UIColor::setStroke() const {
  if (auto* context = CGContext::current())
    context->setStrokeColor(*this);
}

void UIColor::set() const {
  setFill();
  setStroke();
}

}  // namespace platform
