#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kly {

// An append-only list of text lines, safe from any thread. The lines share one block of
// storage, so a line costs its bytes and one offset rather than a string object and an
// allocation of its own.
class LogBuffer {
 public:
  void append(std::string_view line);
  // The lines, oldest first.
  std::vector<std::string> lines() const;
  void assign(const std::vector<std::string>& lines);
  void clear();
  std::size_t size() const;
  // Bytes held for the lines, slack included.
  std::size_t capacityBytes() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace kly
