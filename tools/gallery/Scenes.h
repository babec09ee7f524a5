#pragma once

#include "tools/gallery/Gallery.h"

namespace gallery {

// Each builds the views of one part of the app base in the states worth seeing and takes a
// picture of each. All run on the main thread of a 375 x 667 point screen whose key window is
// the screen values' window; false when a picture cannot be written.
bool popupMenuScenes(Gallery& gallery);
bool keyboardScenes(Gallery& gallery);
bool listScenes(Gallery& gallery);
bool screenScenes(Gallery& gallery);

}  // namespace gallery
