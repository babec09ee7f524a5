#include "KLYBLELibrary/ResourceBundle.h"

#include <dlfcn.h>

#include <mutex>

namespace kly {

namespace {

std::mutex overrideMutex;
std::filesystem::path overrideFolder;

// The installed resources relative to the file this code was loaded from; an installed copy may
// have been moved to another prefix as a whole.
std::filesystem::path besideTheLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&resourceBundle), &info) == 0 || !info.dli_fname)
    return {};
  return std::filesystem::path(info.dli_fname).parent_path() / KLY_RESOURCES_FROM_LIBRARY;
}

}  // namespace

std::filesystem::path resourceBundle() {
  {
    std::lock_guard lock(overrideMutex);
    if (!overrideFolder.empty())
      return overrideFolder;
  }
  std::error_code ec;
  if (auto beside = besideTheLibrary();
      !beside.empty() && std::filesystem::is_directory(beside, ec))
    return beside.lexically_normal();
  std::filesystem::path sourceTree = KLY_SOURCE_RESOURCES;
  if (std::filesystem::is_directory(sourceTree, ec))
    return sourceTree;
  return KLY_INSTALLED_RESOURCES;
}

void setResourceBundle(std::filesystem::path folder) {
  std::lock_guard lock(overrideMutex);
  overrideFolder = std::move(folder);
}

}  // namespace kly
