#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/ui/UIBezierPath.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace platform {

struct CGFillPath {
  UIBezierPath path;
  UIColor color;
  CGBlendMode blendMode;
  CGFloat alpha;
};

struct CGStrokePath {
  UIBezierPath path;
  UIColor color;
  CGFloat lineWidth;
};

struct CGDrawText {
  std::string text;
  CGRect rect;
  UIFont font;
  UIColor color;
};

struct CGDrawImage {
  std::shared_ptr<UIImage> image;
  CGRect rect;
};

// One recorded drawing step, in the coordinates of the view that drew it.
using CGDrawOperation = std::variant<CGFillPath, CGStrokePath, CGDrawText, CGDrawImage>;

}  // namespace platform
