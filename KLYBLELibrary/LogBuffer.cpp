#include "KLYBLELibrary/LogBuffer.h"

#include <limits>

namespace kly {

std::string& LogBuffer::blockForLocked(std::size_t length) {
  if (blocks_.empty() || blocks_.back().size() + length > blocks_.back().capacity()) {
    blocks_.emplace_back().reserve(std::max(length, kBlockBytes));
  }
  return blocks_.back();
}

void LogBuffer::append(std::string_view line) {
  append(line, {});
}

void LogBuffer::append(std::string_view head, std::string_view tail) {
  // A line no one could read back whole is cut rather than lost.
  const std::size_t length =
      std::min<std::size_t>(head.size() + tail.size(), std::numeric_limits<std::uint32_t>::max());
  std::lock_guard lock(mutex_);
  std::string& block = blockForLocked(length);
  block.append(head.substr(0, length));
  block.append(tail.substr(0, length - std::min(length, head.size())));
  lengths_.push_back(static_cast<std::uint32_t>(length));
}

std::vector<std::string> LogBuffer::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  result.reserve(lengths_.size());
  std::size_t block = 0;
  std::size_t at = 0;
  for (const std::uint32_t length : lengths_) {
    if (at + length > blocks_[block].size()) {
      ++block;
      at = 0;
    }
    result.emplace_back(blocks_[block], at, length);
    at += length;
  }
  return result;
}

void LogBuffer::assign(const std::vector<std::string>& lines) {
  clear();
  for (const auto& line : lines) {
    append(line);
  }
}

void LogBuffer::clear() {
  std::lock_guard lock(mutex_);
  // Gives the storage back: a long session can leave megabytes behind.
  std::vector<std::string>().swap(blocks_);
  std::vector<std::uint32_t>().swap(lengths_);
}

std::size_t LogBuffer::size() const {
  std::lock_guard lock(mutex_);
  return lengths_.size();
}

std::size_t LogBuffer::capacityBytes() const {
  std::lock_guard lock(mutex_);
  std::size_t bytes =
      blocks_.capacity() * sizeof(std::string) + lengths_.capacity() * sizeof(std::uint32_t);
  for (const auto& block : blocks_) {
    bytes += block.capacity();
  }
  return bytes;
}

}  // namespace kly
