/*
 * Provides one shared device object, created on first use.
 */
#include "platform/ui/core/UIDevice.h"

namespace platform {

UIDevice& UIDevice::currentDevice() {
  static UIDevice device;
  return device;
}

}  // namespace platform
