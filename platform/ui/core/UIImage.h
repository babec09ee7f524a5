#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/core/Export.h"

namespace platform {

// How an image is drawn: in its own colours, or as a template filled with the tint colour.
enum class UIImageRenderingMode { automatic, alwaysOriginal, alwaysTemplate };

// An image resource, found by name in resource folders. The same name gives the same object.
class PLATFORM_UI_CORE_EXPORT UIImage {
 public:
  struct Size {
    double width = 0;
    double height = 0;
  };

  // Looks `name` up in the app's resource folders. A folder may hold the picture at several
  // scales, "name@2x.png" and "name@3x.png" beside "name.png" (or "name" as given); the one for
  // the main screen's scale is taken, else the sharpest there is. Absent when no folder holds
  // it.
  static std::shared_ptr<UIImage> imageNamed(std::string_view name);
  // Looks `name` up in one bundle folder, such as a library's own resources.
  static std::shared_ptr<UIImage> imageNamed(std::string_view name,
                                             const std::filesystem::path& bundle);

  // The app's resource folders, searched in order. Starts with $KLY_RESOURCE_PATH
  // (colon-separated) when set.
  static void addResourceDirectory(const std::filesystem::path& dir);

  explicit UIImage(std::filesystem::path path, Size size, double scale = 1)
      : path_(std::move(path)), size_(size), scale_(scale) {}

  const std::filesystem::path& path() const { return path_; }
  // Size in points: the pixel size of a PNG over its scale, 0 x 0 when the file is not one.
  Size size() const { return size_; }
  // Pixels to the point in the file: 2 for "name@2x.png".
  double scale() const { return scale_; }

  UIImageRenderingMode renderingMode() const { return renderingMode_; }
  // The same picture drawn in `mode`.
  std::shared_ptr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto image = std::make_shared<UIImage>(path_, size_, scale_);
    image->renderingMode_ = mode;
    return image;
  }

 private:
  std::filesystem::path path_;
  Size size_;
  double scale_;
  UIImageRenderingMode renderingMode_ = UIImageRenderingMode::automatic;
};

}  // namespace platform
