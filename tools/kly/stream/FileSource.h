#pragma once

#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "tools/kly/stream/ByteSource.h"

namespace kly::tool {

// Bytes from a path ("-" for standard input): a regular file, a pipe, a FIFO or a device.
// Opening never blocks (a FIFO without a writer is waited for on the main loop, where a signal
// still ends the wait). A directory, or anything that cannot be opened for reading, is refused
// with a clear message (status 3) before any link is made.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);

  Read read(std::span<std::uint8_t> buffer) override;
  int readyFd() const override { return regular_ ? -1 : fd(); }
  std::string name() const override { return name_; }
  std::optional<std::string> rereadablePath() const override;
  std::optional<std::uint64_t> size() const override;

 private:
  int fd() const { return standardInput_ ? 0 : file_.get(); }

  std::string path_;
  std::string name_;
  bool standardInput_ = false;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  platform::FileDescriptor file_;
};

}  // namespace kly::tool
