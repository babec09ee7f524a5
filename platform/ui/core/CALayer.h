#pragma once

#include <optional>
#include <vector>

#include "platform/ui/core/CGAffineTransform.h"
#include "platform/ui/core/CGDrawOperation.h"
#include "platform/ui/core/Export.h"

namespace platform {

// The geometry and look of one view. The frame is derived: the bounds' size placed so that the
// anchor point (unit coordinates within the bounds) lies on `position`, then transformed about
// it. Changing the anchor point therefore moves the frame until the frame is written back.
class PLATFORM_UI_CORE_EXPORT CALayer {
 public:
  // Told before and after each change of how the layer looks or where it is.
  class Observer {
   public:
    virtual void layerWillChange() = 0;
    virtual void layerDidChange() = 0;

   protected:
    ~Observer() = default;
  };
  // Not owned; null for none.
  void setObserver(Observer* observer) { observer_ = observer; }

  CGRect bounds() const { return bounds_; }
  void setBounds(const CGRect& bounds) {
    change([&] {
      if (bounds.size != bounds_.size)
        frame_.reset();
      bounds_ = bounds;
    });
  }
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) {
    change([&] {
      position_ = position;
      frame_.reset();
    });
  }
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint anchorPoint) {
    change([&] {
      anchorPoint_ = anchorPoint;
      frame_.reset();
    });
  }
  CGAffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const CGAffineTransform& t) {
    change([&] {
      transform_ = t;
      frame_.reset();
    });
  }

  CGRect frame() const;
  // Keeps the transform; the frame is taken as untransformed, as the platform leaves it
  // undefined while a transform is set.
  void setFrame(const CGRect& frame);

  // A point of the layer's bounds in its superlayer's coordinates, and back.
  CGPoint convertToSuperlayer(CGPoint p) const;
  CGPoint convertFromSuperlayer(CGPoint p) const;

  CGFloat opacity() const { return opacity_; }
  void setOpacity(CGFloat opacity) {
    change([&] { opacity_ = opacity; });
  }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) {
    change([&] { hidden_ = hidden; });
  }
  const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> color) {
    change([&] { backgroundColor_ = color; });
  }
  // Rounds the background and the border, and the clip when the layer masks to its bounds.
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat radius) {
    change([&] { cornerRadius_ = radius; });
  }
  // Drawn inside the bounds, above the contents and the sublayers.
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat width) {
    change([&] { borderWidth_ = width; });
  }
  UIColor borderColor() const { return borderColor_; }
  void setBorderColor(const UIColor& color) {
    change([&] { borderColor_ = color; });
  }
  // Whether sublayers are clipped to the bounds; the layer's own contents always are.
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) {
    change([&] { masksToBounds_ = masks; });
  }

  float shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float opacity) {
    change([&] { shadowOpacity_ = opacity; });
  }
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize offset) {
    change([&] { shadowOffset_ = offset; });
  }
  CGFloat shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(CGFloat radius) {
    change([&] { shadowRadius_ = radius; });
  }
  UIColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const UIColor& color) {
    change([&] { shadowColor_ = color; });
  }

  // What the owning view drew at its last display.
  const std::vector<CGDrawOperation>& contents() const { return contents_; }
  void setContents(std::vector<CGDrawOperation> contents) { contents_ = std::move(contents); }

 private:
  template <class Apply>
  void change(const Apply& apply) {
    if (observer_)
      observer_->layerWillChange();
    apply();
    if (observer_)
      observer_->layerDidChange();
  }

  Observer* observer_ = nullptr;
  CGRect bounds_;
  // The frame as last written, so that reading it back is exact; dropped when the geometry
  // it derives from changes.
  std::optional<CGRect> frame_;
  CGPoint position_;
  CGPoint anchorPoint_{0.5, 0.5};
  CGAffineTransform transform_;
  CGFloat opacity_ = 1;
  bool hidden_ = false;
  std::optional<UIColor> backgroundColor_;
  CGFloat cornerRadius_ = 0;
  CGFloat borderWidth_ = 0;
  UIColor borderColor_ = UIColor::blackColor();
  bool masksToBounds_ = false;
  float shadowOpacity_ = 0;
  CGSize shadowOffset_{0, -3};
  CGFloat shadowRadius_ = 3;
  UIColor shadowColor_ = UIColor::blackColor();
  std::vector<CGDrawOperation> contents_;
};

}  // namespace platform
