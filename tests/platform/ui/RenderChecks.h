#pragma once

#include <cmath>
#include <memory>
#include <ostream>

#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// Views are rendered at twice their point size, as on most phones.
constexpr CGFloat kScale = 2;

// Colours equal within what antialiasing and rounding leave.
inline bool near(const UIColor& a, const UIColor& b, CGFloat tolerance = 0.02) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const UIColor& c) {
  return out << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha()
             << ")";
}

// A white view to render others on.
inline std::shared_ptr<UIView> whiteGround(CGFloat width, CGFloat height) {
  auto ground = std::make_shared<UIView>(CGRect(0, 0, width, height));
  ground->setBackgroundColor(UIColor::whiteColor());
  return ground;
}

}  // namespace platform
