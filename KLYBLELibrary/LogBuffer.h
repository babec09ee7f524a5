#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kly {

// An append-only list of text lines, safe from any thread. Lines are packed into fixed-size
// blocks, so a line costs its bytes and a four-byte length rather than a string object and an
// allocation of its own, and a long log never has to be copied to grow.
class LogBuffer {
 public:
  void append(std::string_view line);
  // One line made of `head` followed by `tail`.
  void append(std::string_view head, std::string_view tail);
  // The lines, oldest first.
  std::vector<std::string> lines() const;
  void assign(const std::vector<std::string>& lines);
  void clear();
  std::size_t size() const;
  // Bytes held for the lines, unused room included.
  std::size_t capacityBytes() const;

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  // Room for `length` more bytes at the end of the last block.
  std::string& blockForLocked(std::size_t length);

  mutable std::mutex mutex_;
  std::vector<std::string> blocks_;
  std::vector<std::uint32_t> lengths_;
};

}  // namespace kly
