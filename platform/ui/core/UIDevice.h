#pragma once

#include <compare>

#include "platform/ui/core/Export.h"

namespace platform {

// The device the app runs on. Its operating-system version can be set by tests, so that code
// depending on the version can be exercised on both sides of a release.
class PLATFORM_UI_CORE_EXPORT UIDevice {
 public:
  struct Version {
    int major = 0;
    int minor = 0;
    friend auto operator<=>(const Version&, const Version&) = default;
  };

  static UIDevice& currentDevice();

  Version systemVersion() const { return systemVersion_; }
  void setSystemVersion(Version version) { systemVersion_ = version; }
  bool isSystemVersionAtLeast(Version version) const { return systemVersion_ >= version; }

 private:
  Version systemVersion_{17, 0};
};

}  // namespace platform
