// Visual-format text for layout constraints, as written in a screen's code or loaded with it.
// The first two bytes are the options, the rest the format.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/controls/NSLayoutConstraint.h"
#include "platform/ui/core/UIView.h"

namespace {

using platform::NSLayoutAttribute;
using platform::NSLayoutConstraint;
using platform::NSLayoutFormatError;
using platform::NSLayoutRelation;

const NSLayoutConstraint::Views& views() {
  static const NSLayoutConstraint::Views named = {
      {"a", std::make_shared<platform::UIView>()},
      {"b", std::make_shared<platform::UIView>()},
      {"label", std::make_shared<platform::UIView>()},
      {"gone", nullptr},
  };
  return named;
}

const NSLayoutConstraint::Metrics kMetrics = {{"gap", 4}, {"wide", 100}};

bool isNamedView(const platform::UIView* view) {
  for (const auto& [name, named] : views()) {
    if (named && named.get() == view)
      return true;
  }
  return false;
}

// Both items are named views or the holding view (null), never both the holding view.
bool isWellFormed(const NSLayoutConstraint& c) {
  const bool itemsOk = (c.firstItem || c.secondItem) &&
                       (!c.firstItem || isNamedView(c.firstItem)) &&
                       (!c.secondItem || isNamedView(c.secondItem));
  const auto attributeOk = [](NSLayoutAttribute a) {
    return a >= NSLayoutAttribute::left && a <= NSLayoutAttribute::centerY;
  };
  const bool relationOk = c.relation == NSLayoutRelation::lessThanOrEqual ||
                          c.relation == NSLayoutRelation::equal ||
                          c.relation == NSLayoutRelation::greaterThanOrEqual;
  return itemsOk && attributeOk(c.firstAttribute) && attributeOk(c.secondAttribute) && relationOk &&
         c.multiplier == 1 && std::isfinite(c.constant) && c.constant >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const auto options = static_cast<platform::NSLayoutFormatOptions>(std::uint32_t{data[0]} |
                                                                    std::uint32_t{data[1]} << 8);
  const std::string_view format(reinterpret_cast<const char*>(data) + 2, size - 2);
  try {
    for (const auto& constraint :
         NSLayoutConstraint::constraints(format, options, kMetrics, views())) {
      if (!isWellFormed(constraint))
        __builtin_trap();
    }
  } catch (const NSLayoutFormatError& error) {
    // The fault lies inside the text, or just after its end, and is named in the message.
    if (error.position() > format.size() ||
        std::string_view(error.what()).find(error.reason()) == std::string_view::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
