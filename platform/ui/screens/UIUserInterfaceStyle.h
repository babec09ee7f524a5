/*
 * Names the appearances a screen can ask for, unspecified being the default.
 */
#pragma once

namespace platform {

enum class UIUserInterfaceStyle { unspecified, light, dark };

}  // namespace platform
