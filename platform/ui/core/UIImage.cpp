/*
 * Finds images by resource name in a list of folders and hands out shared UIImage objects. Both
 * lookups and the adding of folders go through one registry, whose mutex they hold throughout. A
 * lookup picks the file variant that best suits the screen's scale, reads its pixel size from the
 * PNG header and caches the image under its path, so later lookups of that file return the same
 * object.
 */
#include "platform/ui/core/UIImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/core/UIScreen.h"

namespace platform {

namespace {

struct ImageRegistry {
  std::mutex mutex;
  std::vector<std::filesystem::path> folders;
  std::map<std::filesystem::path, std::shared_ptr<UIImage>> cache;

  // Splits the variable at colons and skips empty entries: "/a::/b" gives "/a" and "/b". For the
  // last entry `end` is the list's size, so `start` moves past it and the loop stops.
  ImageRegistry() {
    if (const char* env = std::getenv("KLY_RESOURCE_PATH")) {
      std::string list = env;
      std::size_t start = 0;
      while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
          folders.emplace_back(list.substr(start, end - start));
        start = end + 1;
      }
    }
  }
};

ImageRegistry& registry() {
  static ImageRegistry instance;
  return instance;
}

// Width and height from a PNG's header chunk.
UIImage::Size pngSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 24> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
    return {};
  constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(signature.begin(), signature.end(), header.begin()))
    return {};
  // Reads four big-endian bytes: 00 00 01 2C gives 300. Each is widened to unsigned 32 bits first,
  // so shifting by 24 cannot overflow a signed int.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
           (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
  };
  return {static_cast<double>(be32(16)), static_cast<double>(be32(20))};
}

// The caller holds `reg.mutex`, since the cache is read and filled here. Null means no folder has
// a matching file.
std::shared_ptr<UIImage> findLocked(ImageRegistry& reg, std::string_view name,
                                    const std::vector<std::filesystem::path>& folders) {
  if (name.empty())
    return nullptr;
  const std::filesystem::path relative(name);
  // Names are resource names, never paths out of the folder.
  if (relative.has_root_path() || relative.has_parent_path())
    return nullptr;
  std::string base(name);
  if (base.ends_with(".png"))
    base.resize(base.size() - 4);
  // The screen's own scale first, then the sharper ones, then the softer.
  const int wanted =
      std::clamp(static_cast<int>(std::lround(UIScreen::mainScreen().scale())), 1, 3);
  // With a wanted scale of 2 the order is 2, 3, 1.
  std::vector<int> scales{wanted};
  for (int s = 3; s >= 1; --s) {
    if (s != wanted)
      scales.push_back(s);
  }
  // Folder order outranks scale: an earlier folder with any variant wins over a later one with the
  // exact scale.
  for (const auto& folder : folders) {
    for (const int scale : scales) {
      std::vector<std::filesystem::path> candidates;
      if (scale == 1)
        candidates = {folder / relative, folder / (base + ".png")};
      else
        candidates = {folder / (base + "@" + std::to_string(scale) + "x.png")};
      for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec))
          continue;
        auto& slot = reg.cache[candidate];
        if (!slot) {
          const auto pixels = pngSize(candidate);
          // The size is in points: 90 pixels in an "@3x" file make 30.
          slot = std::make_shared<UIImage>(
              candidate, UIImage::Size{pixels.width / scale, pixels.height / scale}, scale);
        }
        return slot;
      }
    }
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  return findLocked(reg, name, reg.folders);
}

// Searches `bundle` alone, not the registered folders, but shares their cache.
std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name,
                                             const std::filesystem::path& bundle) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  return findLocked(reg, name, {bundle});
}

void UIImage::addResourceDirectory(const std::filesystem::path& dir) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // Appended last, so folders already registered take precedence.
  reg.folders.push_back(dir);
}

}  // namespace platform
