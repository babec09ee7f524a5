/*
 * Lists the choices for fitting a view's content to its bounds.
 */
#pragma once

namespace platform {

enum class UIViewContentMode {
  scaleToFill,
  scaleAspectFit,
  scaleAspectFill,
  redraw,
  center,
  top,
  bottom,
  left,
  right,
};

}  // namespace platform
