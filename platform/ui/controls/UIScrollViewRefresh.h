#pragma once

#include <memory>

#include "platform/ui/controls/RefreshAutoFooter.h"
#include "platform/ui/controls/RefreshHeader.h"
#include "platform/ui/controls/UIScrollView.h"

namespace platform {

// The refresh slots of a scrolling view: one header above its content and one footer below.
// Setting a slot installs the control as a subview (replacing the one there, null empties it);
// reading gives the installed control or null.
std::shared_ptr<RefreshHeader> installedRefreshHeader(const UIScrollView& scrollView);
void installRefreshHeader(UIScrollView& scrollView, std::shared_ptr<RefreshHeader> header);
std::shared_ptr<RefreshAutoFooter> installedRefreshFooter(const UIScrollView& scrollView);
void installRefreshFooter(UIScrollView& scrollView, std::shared_ptr<RefreshAutoFooter> footer);

}  // namespace platform
