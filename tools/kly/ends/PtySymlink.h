#pragma once

#include <string>

#include "platform/foundation/FileDescriptor.h"

namespace kly::tool {

// A symbolic link to a pseudo-terminal's slave at a path of the user's choosing, removed again
// when this ends. While it stands, the terminal is locked (flock) as a running kly's. An existing
// path is replaced only when it is a stale link of this kind: a symbolic link into /dev/pts/
// whose kly is gone (killed), so that its terminal is gone, given back to this kly, or held by a
// program that is no kly. Anything else there (a file, a folder, a link elsewhere or to the
// terminal of a running kly) is refused.
class PtySymlink {
 public:
  // Throws std::runtime_error saying why the link cannot be made.
  PtySymlink(std::string path, std::string target);
  ~PtySymlink();
  PtySymlink(const PtySymlink&) = delete;
  PtySymlink& operator=(const PtySymlink&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string target_;
  platform::FileDescriptor lock_;  // the terminal, locked as a running kly's
};

}  // namespace kly::tool
