#pragma once

#include <optional>

#include "DajoKit/Export.h"
#include "DajoKit/MHPopupArrowDirection.h"
#include "platform/ui/core/CGSize.h"
#include "platform/ui/core/UIBezierPath.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIRectCorner.h"

namespace dajokit {

// The outline of a speech bubble filling (0, 0, size): a body with the corners of
// `rectCorner` rounded by `cornerRadius`, and an arrow of base `arrowWidth` taking the outer
// `arrowHeight` strip of the `arrowDirection` side, its tip at `arrowPosition` along that side
// (from the left for top and bottom, from the top for left and right). The arrow's base stays
// on the straight part of its side. The path's line width is `borderWidth`; while drawing, the
// current context's fill becomes `backgroundColor` and its stroke `borderColor` (clear when
// absent), so that filling and stroking the path paint the bubble.
DAJOKIT_EXPORT platform::UIBezierPath bezierPath(
    platform::CGSize size, platform::UIRectCorner rectCorner, platform::CGFloat cornerRadius,
    platform::CGFloat borderWidth, std::optional<platform::UIColor> borderColor,
    std::optional<platform::UIColor> backgroundColor, platform::CGFloat arrowPosition,
    platform::CGFloat arrowWidth, platform::CGFloat arrowHeight,
    MHPopupArrowDirection arrowDirection);

}  // namespace dajokit
