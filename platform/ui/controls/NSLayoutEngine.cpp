/*
 * Computes subview frames from constraints, one axis at a time. Horizontal comes first, because a
 * label's wrapped height needs its width. On each axis an AxisSolver fixes values in a Span per
 * view, starting from the container's known extent and going from equalities to content sizes,
 * inequalities and finally current frames. Subview frames are written only after both axes are
 * solved.
 */
#include "platform/ui/controls/NSLayoutEngine.h"

#include <array>
#include <limits>
#include <map>
#include <optional>

#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIView.h"

namespace platform {

namespace {

// The order matters: the values index the array in Span and match the names it is unpacked into.
enum class Edge { min, max, center, size };

constexpr CGFloat kUnbounded = std::numeric_limits<CGFloat>::infinity();

struct AttributePlace {
  bool vertical;
  Edge edge;
};

// Leading is treated as left and trailing as right, so layout runs left to right. Only
// `notAnAttribute` has no place.
std::optional<AttributePlace> placeOf(NSLayoutAttribute attribute) {
  switch (attribute) {
    case NSLayoutAttribute::left:
    case NSLayoutAttribute::leading:
      return AttributePlace{false, Edge::min};
    case NSLayoutAttribute::right:
    case NSLayoutAttribute::trailing:
      return AttributePlace{false, Edge::max};
    case NSLayoutAttribute::centerX:
      return AttributePlace{false, Edge::center};
    case NSLayoutAttribute::width:
      return AttributePlace{false, Edge::size};
    case NSLayoutAttribute::top:
      return AttributePlace{true, Edge::min};
    case NSLayoutAttribute::bottom:
      return AttributePlace{true, Edge::max};
    case NSLayoutAttribute::centerY:
      return AttributePlace{true, Edge::center};
    case NSLayoutAttribute::height:
      return AttributePlace{true, Edge::size};
    case NSLayoutAttribute::notAnAttribute:
      break;
  }
  return std::nullopt;
}

// One view along one axis: any two of its four values fix the others.
class Span {
 public:
  std::optional<double> get(Edge edge) const { return values_[index(edge)]; }
  bool complete() const { return values_[0].has_value() && values_[3].has_value(); }

  // False when the value was already fixed (a repeat or a contradiction).
  bool set(Edge edge, double value) {
    // The first value wins. As each success fills an empty slot, the solver's loops must end.
    auto& slot = values_[index(edge)];
    if (slot)
      return false;
    slot = value;
    derive();
    return true;
  }

 private:
  static std::size_t index(Edge edge) { return static_cast<std::size_t>(edge); }

  // Finds min, then size, then the rest. Afterwards a span holds at most one value or all four.
  // With max 100 and center 70, min is 2 * 70 - 100 = 40 and size is 60.
  void derive() {
    auto& [min, max, center, size] = values_;
    if (!min) {
      if (max && size)
        min = *max - *size;
      else if (center && size)
        min = *center - *size / 2;
      else if (max && center)
        min = 2 * *center - *max;
    }
    if (!min)
      return;
    if (!size) {
      if (max)
        size = *max - *min;
      else if (center)
        size = 2 * (*center - *min);
    }
    if (!size)
      return;
    max = *min + *size;
    center = *min + *size / 2;
  }

  std::array<std::optional<double>, 4> values_;
};

// Size of a view's content along one axis, given its width for the vertical axis.
std::optional<double> contentSize(const UIView& view, bool vertical, double width) {
  if (const auto* imageView = dynamic_cast<const UIImageView*>(&view)) {
    const auto image = imageView->image();
    if (!image)
      return 0.0;
    return vertical ? image->size().height : image->size().width;
  }
  if (const auto* label = dynamic_cast<const UILabel*>(&view)) {
    // The check mistakes the infinite bound for a narrowing of a finite constant.
    const CGFloat maxWidth =
        vertical ? width : kUnbounded;  // NOLINT(bugprone-narrowing-conversions)
    const CGSize fitted =
        textSize(label->text().value_or(""), label->font(), maxWidth, label->numberOfLines());
    return vertical ? fitted.height : fitted.width;
  }
  // Other views have no content size, so theirs comes from constraints or the current frame.
  return std::nullopt;
}

class AxisSolver {
 public:
  AxisSolver(bool vertical, const UIView& container,
             const std::vector<const NSLayoutConstraint*>& constraints)
      : vertical_(vertical), constraints_(constraints) {
    const CGRect bounds = container.bounds();
    Span& own = spans_[&container];
    // Fixing the container first gives the other spans an anchor and keeps constraints from
    // resizing it.
    own.set(Edge::min, 0);
    own.set(Edge::size, vertical ? bounds.size.height : bounds.size.width);
  }

  void solve(const std::map<const UIView*, double>& widths) {
    // Equalities go before content sizes, so a stated width beats the width of a label's text.
    propagate();
    for (auto& [item, span] : spans_) {
      if (span.get(Edge::size))
        continue;
      const auto width = widths.find(item);
      // `widths` is empty in the horizontal pass, where the value is not used.
      const auto size = contentSize(*item, vertical_, width == widths.end() ? 0 : width->second);
      if (size)
        span.set(Edge::size, *size);
    }
    propagate();
    // An inequality is met as if it were an equality: b.leading >= a.trailing + 8 puts b exactly 8
    // after a. Equalities spread after each one, so they settle what they can before the next is
    // tried.
    while (meetOneInequality())
      propagate();
    for (auto& [item, span] : spans_) {
      const CGRect frame = item->frame();
      // Size goes before position: a view 50 wide with only its right edge fixed at 300 keeps its
      // width and moves to 250, and the old position is refused. After this loop every span is
      // complete.
      span.set(Edge::size, vertical_ ? frame.size.height : frame.size.width);
      span.set(Edge::min, vertical_ ? frame.origin.y : frame.origin.x);
      propagate();
    }
  }

  Span& span(const UIView* item) { return spans_[item]; }

 private:
  std::optional<double> value(const UIView* item, NSLayoutAttribute attribute) {
    // Counting a missing attribute as 0 leaves just the constant, as in width = 100.
    if (attribute == NSLayoutAttribute::notAnAttribute)
      return 0.0;
    return spans_[item].get(placeOf(attribute)->edge);
  }

  // Fixes the unknown side of `c` from its known side; false when nothing could be fixed.
  bool apply(const NSLayoutConstraint& c) {
    const auto first = value(c.firstItem, c.firstAttribute);
    const auto second = value(c.secondItem, c.secondAttribute);
    if (!first && second) {
      return spans_[c.firstItem].set(placeOf(c.firstAttribute)->edge,
                                     c.multiplier * *second + c.constant);
    }
    // Solves backwards: if first is 300 and equals second + 20, second becomes 280. A zero
    // multiplier says nothing about second and would divide by zero.
    if (first && !second && c.multiplier != 0) {
      return spans_[c.secondItem].set(placeOf(c.secondAttribute)->edge,
                                      (*first - c.constant) / c.multiplier);
    }
    return false;
  }

  void propagate() {
    bool changed = true;
    // Repeats because a constraint may depend on one later in the list.
    while (changed) {
      changed = false;
      for (const NSLayoutConstraint* c : constraints_) {
        if (c->relation == NSLayoutRelation::equal && apply(*c))
          changed = true;
      }
    }
  }

  bool meetOneInequality() {
    for (const NSLayoutConstraint* c : constraints_) {
      if (c->relation != NSLayoutRelation::equal && apply(*c))
        return true;
    }
    return false;
  }

  bool vertical_;
  const std::vector<const NSLayoutConstraint*>& constraints_;
  std::map<const UIView*, Span> spans_;
};

// A constraint whose two attributes lie on different axes takes part in neither pass.
bool onAxis(const NSLayoutConstraint& c, bool vertical) {
  const auto first = placeOf(c.firstAttribute);
  if (!first || first->vertical != vertical)
    return false;
  if (c.secondAttribute == NSLayoutAttribute::notAnAttribute)
    return true;
  const auto second = placeOf(c.secondAttribute);
  return second && second->vertical == vertical;
}

}  // namespace

void NSLayoutEngine::layout(UIView& container, const std::vector<NSLayoutConstraint>& constraints) {
  // Including the container lets constraints name it directly as well as by null.
  std::map<const UIView*, UIView*> members{{&container, &container}};
  for (const auto& subview : container.subviews())
    members[subview.get()] = subview.get();

  // Null items stand for the container; items that are not here are left out.
  std::vector<NSLayoutConstraint> resolved;
  for (NSLayoutConstraint c : constraints) {
    if (!c.firstItem)
      c.firstItem = &container;
    if (!c.secondItem && c.secondAttribute != NSLayoutAttribute::notAnAttribute) {
      c.secondItem = &container;
    }
    const bool secondHere = !c.secondItem || members.contains(c.secondItem);
    if (members.contains(c.firstItem) && secondHere)
      resolved.push_back(c);
  }

  std::map<const UIView*, double> widths;
  std::map<const UIView*, CGRect> frames;
  for (const bool vertical : {false, true}) {
    std::vector<const NSLayoutConstraint*> axis;
    for (const auto& c : resolved) {
      // These pointers stay valid because `resolved` no longer changes.
      if (onAxis(c, vertical))
        axis.push_back(&c);
    }
    AxisSolver solver(vertical, container, axis);
    // Registers members that no constraint mentions, so they also get a complete span and can be
    // read below.
    for (const auto& member : members)
      solver.span(member.first);
    solver.solve(widths);
    for (const auto& [item, view] : members) {
      if (view == &container)
        continue;
      Span& span = solver.span(item);
      // The horizontal pass inserts the current frame; the vertical pass finds that entry and
      // keeps its new x and width.
      CGRect& frame = frames.try_emplace(item, view->frame()).first->second;
      (vertical ? frame.origin.y : frame.origin.x) = *span.get(Edge::min);
      (vertical ? frame.size.height : frame.size.width) = *span.get(Edge::size);
      if (!vertical)
        widths[item] = frame.size.width;
    }
  }
  for (const auto& [item, view] : members) {
    if (view != &container)
      view->setFrame(frames.at(item));
  }
}

}  // namespace platform
