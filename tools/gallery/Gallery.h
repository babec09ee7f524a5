#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/core/UIView.h"

namespace gallery {

// The pictures taken so far, each written as a PNG into one folder as it is taken.
class Gallery {
 public:
  struct Picture {
    std::string file;     // name within the folder
    std::string section;  // the part of the app base it shows
    std::string caption;
    platform::CGSize size;  // in points
  };

  Gallery(std::filesystem::path folder, platform::CGFloat scale);

  // Paints `view` now. False when the file cannot be written.
  bool take(const std::string& name, const std::string& section, const std::string& caption,
            platform::UIView& view);

  const std::vector<Picture>& pictures() const { return pictures_; }
  platform::CGFloat scale() const { return scale_; }
  // The contact sheet, index.html, listing every picture with its caption.
  bool writeIndex() const;

 private:
  std::filesystem::path folder_;
  platform::CGFloat scale_;
  std::vector<Picture> pictures_;
};

}  // namespace gallery
