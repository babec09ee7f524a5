/*
 * Finds, places and replaces the refresh controls of a scrolling view. No slot is stored anywhere:
 * the installed control is the first subview of the wanted type, so reading and replacing both
 * search the subviews.
 */
#include "platform/ui/controls/UIScrollViewRefresh.h"

namespace platform {

namespace {

template <class Control>
std::shared_ptr<Control> installed(const UIScrollView& scrollView) {
  for (const auto& subview : scrollView.subviews()) {
    if (auto control = std::dynamic_pointer_cast<Control>(subview))
      return control;
  }
  return nullptr;
}

template <class Control>
void install(UIScrollView& scrollView, std::shared_ptr<Control> control, CGFloat y) {
  // Done before the null check, so that installing null still empties the slot.
  if (const auto old = installed<Control>(scrollView))
    old->removeFromSuperview();
  if (!control)
    return;
  control->removeFromSuperview();
  CGRect frame = control->frame();
  frame.origin = {0, y};
  control->setFrame(frame);
  // Called once the frame is set, as fitWidth keeps the origin and replaces only the width.
  control->fitWidth(scrollView.bounds().size.width);
  scrollView.addSubview(control);
}

}  // namespace

std::shared_ptr<RefreshHeader> installedRefreshHeader(const UIScrollView& scrollView) {
  return installed<RefreshHeader>(scrollView);
}

void installRefreshHeader(UIScrollView& scrollView, std::shared_ptr<RefreshHeader> header) {
  if (header)
    scrollView.setAlwaysBounceVertical(true);
  // The negative y puts the header just above the content's top edge.
  install(scrollView, std::move(header), -RefreshHeader::kHeight);
}

std::shared_ptr<RefreshAutoFooter> installedRefreshFooter(const UIScrollView& scrollView) {
  return installed<RefreshAutoFooter>(scrollView);
}

void installRefreshFooter(UIScrollView& scrollView, std::shared_ptr<RefreshAutoFooter> footer) {
  // Reads the content height at this moment, so the content size has to be set first.
  install(scrollView, std::move(footer), scrollView.contentSize().height);
}

}  // namespace platform
