#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/core/CGDrawOperation.h"
#include "platform/ui/core/Export.h"

namespace platform {

// A graphics context that records what is drawn into it, for tests to read and for a renderer
// to replay. Colours start black, as on the platform.
class PLATFORM_UI_CORE_EXPORT CGContext {
 public:
  // Makes a context current on this thread for the life of the scope; scopes nest.
  class Scope {
   public:
    explicit Scope(CGContext& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CGContext* previous_;
  };

  // The context being drawn into on this thread, or null outside drawing.
  static CGContext* current();

  void setFillColor(const UIColor& color) { fillColor_ = color; }
  void setStrokeColor(const UIColor& color) { strokeColor_ = color; }
  const UIColor& fillColor() const { return fillColor_; }
  const UIColor& strokeColor() const { return strokeColor_; }

  void fillPath(const UIBezierPath& path, CGBlendMode mode, CGFloat alpha);
  void strokePath(const UIBezierPath& path);
  void drawText(CGDrawText text);
  void drawImage(std::shared_ptr<UIImage> image, const CGRect& rect,
                 std::optional<UIColor> tint = std::nullopt);

  const std::vector<CGDrawOperation>& operations() const { return operations_; }

 private:
  UIColor fillColor_ = UIColor::blackColor();
  UIColor strokeColor_ = UIColor::blackColor();
  std::vector<CGDrawOperation> operations_;
};

}  // namespace platform
