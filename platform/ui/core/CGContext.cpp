/*
 * Records drawing calls as a list of operations and tracks, per thread, the context being drawn
 * into. Fills and strokes copy the colour set at that moment, so later colour changes leave
 * earlier operations alone.
 */
#include "platform/ui/core/CGContext.h"

namespace platform {

namespace {
thread_local CGContext* currentContext = nullptr;
}  // namespace

CGContext::Scope::Scope(CGContext& context) : previous_(currentContext) {
  currentContext = &context;
}

CGContext::Scope::~Scope() {
  // Puts back the outer context, not null, so nested scopes must end in reverse order.
  currentContext = previous_;
}

CGContext* CGContext::current() {
  return currentContext;
}

void CGContext::fillPath(const UIBezierPath& path, CGBlendMode mode, CGFloat alpha) {
  operations_.emplace_back(CGFillPath{path, fillColor_, mode, alpha});
}

void CGContext::strokePath(const UIBezierPath& path) {
  operations_.emplace_back(CGStrokePath{path, strokeColor_, path.lineWidth()});
}

void CGContext::drawText(CGDrawText text) {
  operations_.emplace_back(std::move(text));
}

void CGContext::drawImage(std::shared_ptr<UIImage> image, const CGRect& rect,
                          std::optional<UIColor> tint) {
  operations_.emplace_back(CGDrawImage{std::move(image), rect, tint});
}

}  // namespace platform
