#pragma once

#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "DajoBase/Platform.h"

namespace dajo {

// One social platform's credentials, shared by reference (made by Global::setPlatformConfig).
struct DAJOBASE_EXPORT SNSPlatformConfig {
  std::optional<Platform> platform;
  std::optional<std::string> appKey;
  std::optional<std::string> appSecret;
  std::optional<std::string> redirectURL;
};

}  // namespace dajo
