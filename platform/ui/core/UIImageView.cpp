/*
 * Places and draws one image in the current graphics context. The target rectangle is worked out
 * at each draw from the bounds, the content mode and the image's size, so nothing about the
 * placement is stored. Setting an image only keeps the pointer and asks for a redraw.
 */
#include "platform/ui/core/UIImageView.h"

#include <algorithm>

#include "platform/ui/core/CGContext.h"

namespace platform {

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) {
  setUserInteractionEnabled(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIImageView(image ? CGRect(0, 0, image->size().width, image->size().height) : CGRect()) {
  // Moved only here, after the delegated constructor has read the size through the same pointer.
  image_ = std::move(image);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

CGRect UIImageView::imageRect() const {
  const CGRect b = bounds();
  if (!image_)
    return b;
  const CGFloat w = image_->size().width;
  const CGFloat h = image_->size().height;
  auto centred = [&](CGFloat width, CGFloat height) {
    return CGRect(b.midX() - width / 2, b.midY() - height / 2, width, height);
  };
  switch (contentMode()) {
    case UIViewContentMode::center:
      return centred(w, h);
    case UIViewContentMode::scaleAspectFit:
    case UIViewContentMode::scaleAspectFill: {
      // A size of zero, as for a file that is not a PNG, would be divided by below, so such an
      // image takes the whole bounds.
      if (w <= 0 || h <= 0)
        return b;
      const CGFloat sx = b.size.width / w;
      const CGFloat sy = b.size.height / h;
      // A 100 x 50 image in 200 x 200 bounds gives sx = 2 and sy = 4: fit takes 2 and draws 200 x
      // 100, fill takes 4 and draws 400 x 200, beyond the bounds on both sides.
      const CGFloat s =
          contentMode() == UIViewContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return centred(w * s, h * s);
    }
    case UIViewContentMode::top:
      return {b.midX() - w / 2, b.minY(), w, h};
    case UIViewContentMode::bottom:
      return {b.midX() - w / 2, b.maxY() - h, w, h};
    case UIViewContentMode::left:
      return {b.minX(), b.midY() - h / 2, w, h};
    case UIViewContentMode::right:
      return {b.maxX() - w, b.midY() - h / 2, w, h};
    case UIViewContentMode::scaleToFill:
    case UIViewContentMode::redraw:
      break;
  }
  return b;
}

void UIImageView::draw(const CGRect&) {
  if (!image_)
    return;
  // The tint is looked up while drawing, so a template image takes the colour inherited at that
  // moment.
  if (auto* context = CGContext::current())
    context->drawImage(image_, imageRect(),
                       image_->renderingMode() == UIImageRenderingMode::alwaysTemplate
                           ? std::optional<UIColor>(tintColor())
                           : std::nullopt);
}

}  // namespace platform
