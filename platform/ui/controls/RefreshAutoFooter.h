#pragma once

#include <string>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/RefreshComponent.h"

namespace platform {

// Load-more footer that starts by itself when the list is scrolled to its end, unless it is
// hidden, busy or out of data.
class PLATFORM_UI_CONTROLS_EXPORT RefreshAutoFooter : public RefreshComponent {
 public:
  static constexpr CGFloat kHeight = 44;

  RefreshAutoFooter();

  // The list was scrolled to its end.
  void scrolledToEnd();
  // Stops loading (if it was) and shows that nothing more can come.
  void endRefreshingWithNoMoreData();
  // Leaves the no-more-data state, so that loading can start again.
  void resetNoMoreData();

 protected:
  std::string titleFor(State state) const override;
};

}  // namespace platform
