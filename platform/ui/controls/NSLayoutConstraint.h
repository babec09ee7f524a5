#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls/Export.h"

namespace platform {

class UIView;

enum class NSLayoutAttribute : std::uint8_t {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
};

enum class NSLayoutRelation : std::int8_t {
  lessThanOrEqual = -1,
  equal = 0,
  greaterThanOrEqual = 1,
};

// Options of the visual format: bit n aligns every named view on attribute n.
enum class NSLayoutFormatOptions : std::uint32_t {
  none = 0,
  alignAllLeft = 1u << 1,
  alignAllRight = 1u << 2,
  alignAllTop = 1u << 3,
  alignAllBottom = 1u << 4,
  alignAllLeading = 1u << 5,
  alignAllTrailing = 1u << 6,
  alignAllCenterX = 1u << 9,
  alignAllCenterY = 1u << 10,
};

constexpr NSLayoutFormatOptions operator|(NSLayoutFormatOptions a, NSLayoutFormatOptions b) {
  return static_cast<NSLayoutFormatOptions>(static_cast<std::uint32_t>(a) |
                                            static_cast<std::uint32_t>(b));
}

// A visual-format string that cannot be read; what() names the fault and its place.
class PLATFORM_UI_CONTROLS_EXPORT NSLayoutFormatError : public std::invalid_argument {
 public:
  NSLayoutFormatError(const std::string& reason, std::string_view format, std::size_t position);

  const std::string& reason() const { return reason_; }
  std::size_t position() const { return position_; }

 private:
  std::string reason_;
  std::size_t position_;
};

// One linear relation: firstItem.firstAttribute (relation) secondItem.secondAttribute *
// multiplier + constant. Items are not owned: a constraint lives in the view that holds both
// items (itself or its subviews), and the layout pass uses only items it finds there. A null
// item with an attribute is that holding view, as "|" in a visual format: views are often
// constrained while their superview is still being built.
struct PLATFORM_UI_CONTROLS_EXPORT NSLayoutConstraint {
  using Views = std::map<std::string, std::shared_ptr<UIView>, std::less<>>;
  using Metrics = std::map<std::string, double, std::less<>>;

  const UIView* firstItem = nullptr;
  NSLayoutAttribute firstAttribute = NSLayoutAttribute::notAnAttribute;
  NSLayoutRelation relation = NSLayoutRelation::equal;
  const UIView* secondItem = nullptr;
  NSLayoutAttribute secondAttribute = NSLayoutAttribute::notAnAttribute;
  double multiplier = 1;
  double constant = 0;

  // Constraints read from a visual-format string such as "H:|-[a]->=8-[b]|". Throws
  // NSLayoutFormatError when the text cannot be read, names an unknown view or metric, or aligns
  // along the format's own axis.
  static std::vector<NSLayoutConstraint> constraints(std::string_view format,
                                                     NSLayoutFormatOptions options,
                                                     const Metrics& metrics, const Views& views);

  friend bool operator==(const NSLayoutConstraint&, const NSLayoutConstraint&) = default;
};

}  // namespace platform
