#pragma once

#include <cstdint>

#include "DajoBase/Export.h"

namespace dajo {

class PopupMenu;

// Observer of a popup menu, held weakly. Only the selection must be implemented.
class DAJOBASE_EXPORT PopupMenuDelegate {
 public:
  virtual ~PopupMenuDelegate() = default;

  // A row was tapped.
  virtual void popupMenuDidSelected(std::int64_t index, PopupMenu& popupMenu) = 0;
  // The appear animation is about to start.
  virtual void popupMenuBeganShow() {}
  // The appear animation finished.
  virtual void popupMenudidShow() {}
  // The disappear animation is about to start.
  virtual void popupMenuBeganDismiss() {}
  // The disappear animation finished.
  virtual void popupMenuDidDismiss() {}
};

}  // namespace dajo
