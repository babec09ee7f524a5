/*
 * Reads a whole file into memory, turning a directory or a failed open into a fileError failure;
 * an empty file gives empty bytes.
 */
#include "tools/kly/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/kly/ExitStatus.h"

namespace kly::tool {

platform::ByteData readFileBytes(const std::string& path) {
  std::error_code error;
  // With the error code this does not throw on a missing path, which falls through to the open
  // below.
  if (std::filesystem::is_directory(path, error)) {
    throw ToolFailure(ExitStatus::fileError, "cannot read " + path + ": it is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ToolFailure(ExitStatus::fileError, "cannot read " + path + ": " + std::strerror(errno));
  }
  platform::ByteData bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw ToolFailure(ExitStatus::fileError, "cannot read " + path);
  }
  return bytes;
}

}  // namespace kly::tool
