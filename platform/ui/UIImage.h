#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// An image resource, found by name in resource folders. The same name gives the same object.
class UIImage {
 public:
  struct Size {
    double width = 0;
    double height = 0;
  };

  // Looks `name` up in the app's resource folders ("name" as given, then "name.png").
  // Absent when no folder holds it.
  static std::shared_ptr<UIImage> imageNamed(std::string_view name);
  // Looks `name` up in one bundle folder, such as a library's own resources.
  static std::shared_ptr<UIImage> imageNamed(std::string_view name,
                                             const std::filesystem::path& bundle);

  // The app's resource folders, searched in order. Starts with $KLY_RESOURCE_PATH
  // (colon-separated) when set.
  static void addResourceDirectory(const std::filesystem::path& dir);

  explicit UIImage(std::filesystem::path path, Size size) : path_(std::move(path)), size_(size) {}

  const std::filesystem::path& path() const { return path_; }
  // Size in points: the pixel size of a PNG, 0 x 0 when the file is not one.
  Size size() const { return size_; }

 private:
  std::filesystem::path path_;
  Size size_;
};

}  // namespace platform
