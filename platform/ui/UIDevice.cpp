/*
 * Serves one process-wide device object, built on the first call.
 */
#include "platform/ui/UIDevice.h"

namespace platform {

UIDevice& UIDevice::currentDevice() {
  static UIDevice device;
  return device;
}

}  // namespace platform
