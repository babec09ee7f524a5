#pragma once

#include <memory>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// Shows one image, placed by the view's content mode. Not interactive by default.
class PLATFORM_UI_CORE_EXPORT UIImageView : public UIView {
 public:
  explicit UIImageView(const CGRect& frame = {});
  // A view the size of the image.
  explicit UIImageView(std::shared_ptr<UIImage> image);

  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image);

  // Where the image lands in the bounds for the current content mode.
  CGRect imageRect() const;
  void draw(const CGRect& rect) override;

 private:
  std::shared_ptr<UIImage> image_;
};

}  // namespace platform
