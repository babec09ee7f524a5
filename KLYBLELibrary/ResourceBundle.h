#pragma once

#include <filesystem>

namespace kly {

// The folder of the library's own resources, such as the "deleteButton" image: the folder set
// with setResourceBundle, else the source tree's Resources folder when it is there (builds run
// from the build tree), else the installed share/KLYBLELibrary/Resources folder.
std::filesystem::path resourceBundle();
// An empty path returns to the default search.
void setResourceBundle(std::filesystem::path folder);

}  // namespace kly
