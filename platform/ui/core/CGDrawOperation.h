#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/NSTextAlignment.h"
#include "platform/ui/core/UIBezierPath.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIFont.h"
#include "platform/ui/core/UIImage.h"

namespace platform {

struct PLATFORM_UI_CORE_EXPORT CGFillPath {
  UIBezierPath path;
  UIColor color = UIColor::clearColor();
  CGBlendMode blendMode = CGBlendMode::normal;
  CGFloat alpha = 1;
};

struct PLATFORM_UI_CORE_EXPORT CGStrokePath {
  UIBezierPath path;
  UIColor color = UIColor::clearColor();
  CGFloat lineWidth = 1;
};

// Text from the top of `rect`, wrapped to its width, on at most `numberOfLines` lines (0: all).
struct PLATFORM_UI_CORE_EXPORT CGDrawText {
  std::string text;
  CGRect rect;
  UIFont font;
  UIColor color;
  NSTextAlignment alignment = NSTextAlignment::natural;
  int numberOfLines = 0;
};

// An image scaled into `rect`; a template image is painted in `tint` through its alpha.
struct PLATFORM_UI_CORE_EXPORT CGDrawImage {
  std::shared_ptr<UIImage> image;
  CGRect rect;
  std::optional<UIColor> tint;
};

// One recorded drawing step, in the coordinates of the view that drew it.
using CGDrawOperation = std::variant<CGFillPath, CGStrokePath, CGDrawText, CGDrawImage>;

}  // namespace platform
