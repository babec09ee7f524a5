/*
 * Reads the edges and sizes of a rectangle from its origin and size, at compile time where the
 * rectangle is constant.
 */
#pragma once

#include "platform/ui/core/CGRect.h"

namespace dajo {

// Parts of a rectangle as given; a negative size is not normalised.
constexpr platform::CGFloat rectX(const platform::CGRect& r) {
  return r.origin.x;
}
constexpr platform::CGFloat rectY(const platform::CGRect& r) {
  return r.origin.y;
}
constexpr platform::CGFloat rectWidth(const platform::CGRect& r) {
  return r.size.width;
}
constexpr platform::CGFloat rectHeight(const platform::CGRect& r) {
  return r.size.height;
}
constexpr platform::CGFloat rectLeft(const platform::CGRect& r) {
  return r.origin.x;
}
constexpr platform::CGFloat rectTop(const platform::CGRect& r) {
  return r.origin.y;
}
// With an origin x of 10 and a width of -4 this gives 6, which is left of rectLeft's 10.
constexpr platform::CGFloat rectRight(const platform::CGRect& r) {
  return r.origin.x + r.size.width;
}
constexpr platform::CGFloat rectBottom(const platform::CGRect& r) {
  return r.origin.y + r.size.height;
}

}  // namespace dajo
