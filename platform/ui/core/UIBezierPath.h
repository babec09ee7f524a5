#pragma once

#include <variant>
#include <vector>

#include "platform/ui/core/CGBlendMode.h"
#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/Export.h"

namespace platform {

// A path of lines and circular arcs. Filling and stroking record into the current graphics
// context with its colours; without a current context they do nothing.
class PLATFORM_UI_CORE_EXPORT UIBezierPath {
 public:
  struct MoveTo {
    CGPoint point;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
  };
  struct LineTo {
    CGPoint point;
    friend bool operator==(const LineTo&, const LineTo&) = default;
  };
  // Angles in radians; with y pointing down, clockwise runs towards larger angles.
  struct Arc {
    CGPoint center;
    CGFloat radius;
    CGFloat startAngle;
    CGFloat endAngle;
    bool clockwise;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Close {
    friend bool operator==(const Close&, const Close&) = default;
  };
  using Element = std::variant<MoveTo, LineTo, Arc, Close>;

  static UIBezierPath bezierPathWithRect(const CGRect& rect);

  void moveToPoint(CGPoint p);
  void addLineToPoint(CGPoint p);
  // Joins the current point to the arc's start with a line, as an outline needs.
  void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                        bool clockwise);
  void closePath();

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The smallest rectangle holding every point the path passes through.
  CGRect bounds() const;

  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat width) { lineWidth_ = width; }

  void fill() const { fillWithBlendMode(CGBlendMode::normal, 1.0); }
  void fillWithBlendMode(CGBlendMode mode, CGFloat alpha) const;
  void stroke() const;

  friend bool operator==(const UIBezierPath&, const UIBezierPath&) = default;

 private:
  std::vector<Element> elements_;
  CGFloat lineWidth_ = 1.0;
};

}  // namespace platform
