#pragma once

namespace platform {

// The states a control shows different content for.
enum class UIControlState { normal, highlighted, disabled, selected };

}  // namespace platform
