#pragma once

#include <memory>

#include "DajoBase/Export.h"
#include "platform/ui/core/UIImage.h"

namespace dajo::BaseConstants::Icons {

// Shared default images from the app's resources, each looked up once at first use (safe when
// first uses race) and then the same object every time; absent when the app has no such image.
DAJOBASE_EXPORT const std::shared_ptr<platform::UIImage>& defaultAvatar();  // "default_user_avatar"
DAJOBASE_EXPORT const std::shared_ptr<platform::UIImage>&
defaultBack();  // "default_navgation_back"

}  // namespace dajo::BaseConstants::Icons
