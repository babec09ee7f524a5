#pragma once

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/Export.h"

namespace platform {

// An RGBA colour, compared by value. Components are on 0 to 1 and kept as given.
class PLATFORM_UI_CORE_EXPORT UIColor {
 public:
  constexpr UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
  static constexpr UIColor colorWithWhite(CGFloat white, CGFloat alpha) {
    return {white, white, white, alpha};
  }

  static constexpr UIColor blackColor() { return colorWithWhite(0, 1); }
  static constexpr UIColor whiteColor() { return colorWithWhite(1, 1); }
  static constexpr UIColor darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
  static constexpr UIColor grayColor() { return colorWithWhite(0.5, 1); }
  static constexpr UIColor lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
  static constexpr UIColor lightTextColor() { return colorWithWhite(1, 0.6); }
  static constexpr UIColor clearColor() { return colorWithWhite(0, 0); }
  static constexpr UIColor redColor() { return {1, 0, 0, 1}; }

  CGFloat red() const { return red_; }
  CGFloat green() const { return green_; }
  CGFloat blue() const { return blue_; }
  CGFloat alpha() const { return alpha_; }
  UIColor colorWithAlphaComponent(CGFloat alpha) const { return {red_, green_, blue_, alpha}; }

  // Makes this the fill, the stroke, or both colours of the current graphics context.
  void setFill() const;
  void setStroke() const;
  void set() const;

  friend bool operator==(const UIColor&, const UIColor&) = default;

 private:
  CGFloat red_;
  CGFloat green_;
  CGFloat blue_;
  CGFloat alpha_;
};

}  // namespace platform
