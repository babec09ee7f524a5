#pragma once

#include "DajoBase/Export.h"
#include "platform/ui/core/UIView.h"

namespace dajo {

// Base of the app's views: configStyles runs once the view has been loaded from an interface
// description, never after construction in code.
class DAJOBASE_EXPORT XView : public platform::UIView {
 public:
  explicit XView(const platform::CGRect& frame = {});
  // May fail like the base's archive construction (see platform::UINib).
  explicit XView(const platform::NSCoder& coder);

  // Does nothing; subclasses configure their styles here.
  virtual void configStyles();
  void awakeFromNib() override;
};

}  // namespace dajo
