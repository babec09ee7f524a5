#include "KLYBLELibrary/LogBuffer.h"

namespace kly {

void LogBuffer::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  text_ += line;
  ends_.push_back(text_.size());
}

std::vector<std::string> LogBuffer::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  result.reserve(ends_.size());
  std::size_t begin = 0;
  for (const std::size_t end : ends_) {
    result.emplace_back(text_, begin, end - begin);
    begin = end;
  }
  return result;
}

void LogBuffer::assign(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  text_.clear();
  ends_.clear();
  for (const auto& line : lines) {
    text_ += line;
    ends_.push_back(text_.size());
  }
}

void LogBuffer::clear() {
  std::lock_guard lock(mutex_);
  // Give the storage back: a long session can leave megabytes behind.
  std::string().swap(text_);
  std::vector<std::size_t>().swap(ends_);
}

std::size_t LogBuffer::size() const {
  std::lock_guard lock(mutex_);
  return ends_.size();
}

std::size_t LogBuffer::capacityBytes() const {
  std::lock_guard lock(mutex_);
  return text_.capacity() + ends_.capacity() * sizeof(std::size_t);
}

}  // namespace kly
