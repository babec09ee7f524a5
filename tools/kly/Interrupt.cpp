/*
 * Sets the flag before waking the loop, so the wait sees it.
 */
#include "tools/kly/Interrupt.h"

#include "platform/foundation/RunLoop.h"

namespace kly::tool {

void Interrupt::request() {
  requested_ = true;
  platform::RunLoop::main().post([] {});
}

}  // namespace kly::tool
