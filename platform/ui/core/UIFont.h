/*
 * Describes a font by name and size without loading it; there is no weight field, so the bold
 * system font differs from the regular one by name alone.
 */
#pragma once

#include <string>

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/Export.h"

namespace platform {

// A font by family name and size, compared by value.
class PLATFORM_UI_CORE_EXPORT UIFont {
 public:
  UIFont(std::string fontName, CGFloat pointSize)
      : fontName_(std::move(fontName)), pointSize_(pointSize) {}
  static UIFont systemFontOfSize(CGFloat size) { return {".SystemFont", size}; }
  static UIFont boldSystemFontOfSize(CGFloat size) { return {".SystemFont-Bold", size}; }

  const std::string& fontName() const { return fontName_; }
  CGFloat pointSize() const { return pointSize_; }

  // Sizes are compared exactly, so 15 and 15.0001 make different fonts.
  friend bool operator==(const UIFont&, const UIFont&) = default;

 private:
  std::string fontName_;
  CGFloat pointSize_;
};

}  // namespace platform
