#pragma once

#include <memory>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/NSCoder.h"

namespace platform {

// Loads a view from an interface description: construction from the archive, then
// awakeFromNib. An archive the view cannot read gives no object.
class PLATFORM_UI_CORE_EXPORT UINib {
 public:
  template <class View>
  static std::shared_ptr<View> instantiate(const NSCoder& archive) {
    std::shared_ptr<View> view;
    try {
      view = std::make_shared<View>(archive);
    } catch (const NSCoderReadError&) {
      return nullptr;
    }
    view->awakeFromNib();
    return view;
  }
};

}  // namespace platform
