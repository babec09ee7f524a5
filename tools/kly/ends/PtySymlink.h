#pragma once

#include <string>

namespace kly::tool {

// A symbolic link to a pseudo-terminal's slave at a path of the user's choosing, removed again
// when this ends. An existing path is replaced only when it is a stale link of this kind: a
// symbolic link into /dev/pts/ whose terminal is gone, or is the target itself (left by a kly that
// was killed, whose terminal the system gave out again). Anything else there (a file, a folder, a
// link elsewhere or to another terminal in use) is refused.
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
};

}  // namespace kly::tool
