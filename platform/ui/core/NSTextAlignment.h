/*
 * Lists the horizontal alignments that text can be given.
 */
#pragma once

namespace platform {

enum class NSTextAlignment { left, center, right, justified, natural };

}  // namespace platform
