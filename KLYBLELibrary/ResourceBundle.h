#pragma once

#include <filesystem>

#include "KLYBLELibrary/Export.h"

namespace kly {

// The folder of the library's own resources, such as the "deleteButton" image: the folder set
// with setResourceBundle, else the share/KLYBLELibrary/Resources folder installed with the
// library wherever the installed copy now is, else the source tree's Resources folder when it
// is there (builds run from the build tree), else the one of the prefix it was built for.
KLYBLELIBRARY_EXPORT std::filesystem::path resourceBundle();
// An empty path returns to the default search.
KLYBLELIBRARY_EXPORT void setResourceBundle(std::filesystem::path folder);

}  // namespace kly
