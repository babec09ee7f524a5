#pragma once

#include <memory>
#include <string>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/RefreshComponent.h"

namespace platform {

// Pull-down header: starts refreshing when the list is pulled down past its height, and shows
// when it last finished a refresh.
class PLATFORM_UI_CONTROLS_EXPORT RefreshHeader : public RefreshComponent {
 public:
  static constexpr CGFloat kHeight = 54;

  RefreshHeader();

  const std::shared_ptr<UILabel>& lastUpdatedTimeLabel() const { return lastUpdatedTimeLabel_; }

  void fitWidth(CGFloat width) override;

  // The user is pulling the list `distance` points down: past the header's height the title
  // says that letting go refreshes.
  void drag(CGFloat distance);
  // The user pulled the list `distance` points down and let go.
  void pull(CGFloat distance);

 protected:
  std::string titleFor(State state) const override;
  void stateDidChange(State previous) override;

 private:
  std::shared_ptr<UILabel> lastUpdatedTimeLabel_;
};

}  // namespace platform
