/*
 * Looks up two default images by name and keeps each result in a function-local static, so a
 * lookup that found nothing is not tried again either.
 */
#include "DajoBase/Models/BaseConstants.h"

namespace dajo::BaseConstants::Icons {

const std::shared_ptr<platform::UIImage>& defaultAvatar() {
  static const std::shared_ptr<platform::UIImage> image =
      platform::UIImage::imageNamed("default_user_avatar");
  return image;
}

const std::shared_ptr<platform::UIImage>& defaultBack() {
  static const std::shared_ptr<platform::UIImage> image =
      platform::UIImage::imageNamed("default_navgation_back");
  return image;
}

}  // namespace dajo::BaseConstants::Icons
