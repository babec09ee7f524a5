/*
 * Derives a layer's frame from its bounds size, position, anchor point and transform, and maps
 * points to and from the superlayer. setFrame goes the other way, from a frame to size and
 * position.
 */
#include "platform/ui/core/CALayer.h"

namespace platform {

namespace {

CGPoint anchorInBounds(const CGRect& bounds, CGPoint anchor) {
  return {bounds.origin.x + anchor.x * bounds.size.width,
          bounds.origin.y + anchor.y * bounds.size.height};
}

}  // namespace

CGRect CALayer::frame() const {
  if (frame_)
    return *frame_;
  // The box relative to its anchor: 100 by 50 with the anchor at 0.5, 0.5 starts at -50, -25, so
  // position 60, 45 gives an untransformed frame at 10, 20.
  const CGRect around{-anchorPoint_.x * bounds_.size.width, -anchorPoint_.y * bounds_.size.height,
                      bounds_.size.width, bounds_.size.height};
  const CGRect moved = transform_.apply(around);
  return {moved.origin.x + position_.x, moved.origin.y + position_.y, moved.size.width,
          moved.size.height};
}

void CALayer::setFrame(const CGRect& frame) {
  change([&] {
    // Leaves the bounds origin alone, since a scrolling view keeps its offset there.
    bounds_.size = frame.size;
    position_ = {frame.origin.x + anchorPoint_.x * frame.size.width,
                 frame.origin.y + anchorPoint_.y * frame.size.height};
    if (transform_.isIdentity())
      frame_ = frame;
    else
      frame_.reset();
  });
}

CGPoint CALayer::convertToSuperlayer(CGPoint p) const {
  const CGPoint anchor = anchorInBounds(bounds_, anchorPoint_);
  // Taking off the anchor first makes the transform turn about it.
  const CGPoint moved = transform_.apply(CGPoint{p.x - anchor.x, p.y - anchor.y});
  return {moved.x + position_.x, moved.y + position_.y};
}

CGPoint CALayer::convertFromSuperlayer(CGPoint p) const {
  const CGPoint anchor = anchorInBounds(bounds_, anchorPoint_);
  const CGPoint local = transform_.inverted().apply(CGPoint{p.x - position_.x, p.y - position_.y});
  return {local.x + anchor.x, local.y + anchor.y};
}

}  // namespace platform
