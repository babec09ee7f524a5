#pragma once

#include <memory>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/RefreshAutoFooter.h"
#include "platform/ui/controls/RefreshHeader.h"
#include "platform/ui/controls/UIScrollView.h"

namespace platform {

// The refresh slots of a scrolling view: one header above its content and one footer below.
// Setting a slot installs the control as a subview (replacing the one there, null empties it);
// reading gives the installed control or null. A header makes the view always bounce
// vertically, so that a short list can be pulled down too.
PLATFORM_UI_CONTROLS_EXPORT std::shared_ptr<RefreshHeader> installedRefreshHeader(
    const UIScrollView& scrollView);
PLATFORM_UI_CONTROLS_EXPORT void installRefreshHeader(UIScrollView& scrollView,
                                                      std::shared_ptr<RefreshHeader> header);
PLATFORM_UI_CONTROLS_EXPORT std::shared_ptr<RefreshAutoFooter> installedRefreshFooter(
    const UIScrollView& scrollView);
PLATFORM_UI_CONTROLS_EXPORT void installRefreshFooter(UIScrollView& scrollView,
                                                      std::shared_ptr<RefreshAutoFooter> footer);

}  // namespace platform
