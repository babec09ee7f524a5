#pragma once

#include <filesystem>

#include "platform/ui/core/UIView.h"
#include "platform/ui/render/Export.h"
#include "platform/ui/render/RenderedImage.h"

namespace platform {

// The stand-in's screen: paints a view tree as it would appear, `scale` pixels to the point.
// The view is painted within its own bounds, so a window gives what is on screen. Pending
// layout and drawing are done first; then every layer is painted as it is: frames,
// transforms, scroll offsets, hidden views and alpha, background colours, corner radius,
// border, shadow, clipping, and what each view recorded when it drew. Main thread only.
PLATFORM_UI_RENDER_EXPORT RenderedImage renderView(UIView& view, CGFloat scale);

// Paints again the part `area` (in the view's coordinates) of `image`, which shows `view` at the
// image's scale: the area is cleared, then the tree is painted clipped to it. Layout and
// drawing are the caller's (a host has done them by then).
PLATFORM_UI_RENDER_EXPORT void renderViewArea(RenderedImage& image, const UIView& view,
                                              const CGRect& area);

// The same, written as a PNG file; false when it cannot be written.
PLATFORM_UI_RENDER_EXPORT bool renderViewToPNG(UIView& view, CGFloat scale,
                                               const std::filesystem::path& path);

}  // namespace platform
