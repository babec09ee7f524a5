#include "KLYBLELibrary/ResourceBundle.h"

#include <mutex>

namespace kly {

namespace {

std::mutex overrideMutex;
std::filesystem::path overrideFolder;

}  // namespace

std::filesystem::path resourceBundle() {
  {
    std::lock_guard lock(overrideMutex);
    if (!overrideFolder.empty())
      return overrideFolder;
  }
  std::error_code ec;
  const std::filesystem::path sourceTree = KLY_SOURCE_RESOURCES;
  if (std::filesystem::is_directory(sourceTree, ec))
    return sourceTree;
  return KLY_INSTALLED_RESOURCES;
}

void setResourceBundle(std::filesystem::path folder) {
  std::lock_guard lock(overrideMutex);
  overrideFolder = std::move(folder);
}

}  // namespace kly
