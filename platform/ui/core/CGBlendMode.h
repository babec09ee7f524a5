/*
 * Lists the blend modes that a recorded fill can carry.
 */
#pragma once

namespace platform {

enum class CGBlendMode { normal, multiply, screen, overlay, clear, copy };

}  // namespace platform
