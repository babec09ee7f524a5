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
  trimLocked();
}

// A line lies in the block where the one before it ended, unless it did not fit there; then it
// starts the next block. Both walks below follow that rule.
std::vector<std::string> LogBuffer::lines() const {
  return linesSince(0).lines;
}

LogBuffer::Since LogBuffer::linesSince(std::uint64_t sequence) const {
  std::lock_guard lock(mutex_);
  Since since;
  const std::uint64_t next = firstSequence_ + lengths_.size();
  since.next = std::max(sequence, next);
  since.missed = sequence < firstSequence_ ? firstSequence_ - sequence : 0;
  const std::size_t from =
      sequence <= firstSequence_ ? 0 : static_cast<std::size_t>(sequence - firstSequence_);
  if (from >= lengths_.size()) {
    return since;
  }
  // Find where line `from` starts, walking from whichever end is nearer.
  std::size_t block = 0;
  std::size_t at = headOffset_;
  if (from > lengths_.size() / 2) {
    block = blocks_.size() - 1;
    at = blocks_[block].size();
    for (std::size_t i = lengths_.size(); i-- > from;) {
      if (at < lengths_[i]) {
        at = blocks_[--block].size();
      }
      at -= lengths_[i];
    }
  } else {
    for (std::size_t i = 0; i < from; ++i) {
      if (at + lengths_[i] > blocks_[block].size()) {
        ++block;
        at = 0;
      }
      at += lengths_[i];
    }
  }
  since.lines.reserve(lengths_.size() - from);
  for (std::size_t i = from; i < lengths_.size(); ++i) {
    const std::uint32_t length = lengths_[i];
    if (at + length > blocks_[block].size()) {
      ++block;
      at = 0;
    }
    since.lines.emplace_back(blocks_[block], at, length);
    at += length;
  }
  return since;
}

void LogBuffer::assign(const std::vector<std::string>& lines) {
  clear();
  for (const auto& line : lines) {
    append(line);
  }
}

void LogBuffer::clear() {
  std::lock_guard lock(mutex_);
  firstSequence_ += lengths_.size();
  headOffset_ = 0;
  // Gives the storage back: a long session can leave megabytes behind.
  std::deque<std::string>().swap(blocks_);
  std::deque<std::uint32_t>().swap(lengths_);
}

std::size_t LogBuffer::size() const {
  std::lock_guard lock(mutex_);
  return lengths_.size();
}

std::size_t LogBuffer::capacityBytes() const {
  std::lock_guard lock(mutex_);
  std::size_t bytes =
      blocks_.size() * sizeof(std::string) + lengths_.size() * sizeof(std::uint32_t);
  for (const auto& block : blocks_) {
    bytes += block.capacity();
  }
  return bytes;
}

void LogBuffer::setMaxLines(std::optional<std::size_t> maxLines) {
  std::lock_guard lock(mutex_);
  maxLines_ = maxLines;
  trimLocked();
}

std::optional<std::size_t> LogBuffer::maxLines() const {
  std::lock_guard lock(mutex_);
  return maxLines_;
}

std::uint64_t LogBuffer::droppedLines() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t LogBuffer::nextSequence() const {
  std::lock_guard lock(mutex_);
  return firstSequence_ + lengths_.size();
}

void LogBuffer::trimLocked() {
  while (maxLines_ && lengths_.size() > *maxLines_) {
    dropOldestLocked();
    ++dropped_;
  }
}

void LogBuffer::dropOldestLocked() {
  const std::uint32_t length = lengths_.front();
  if (headOffset_ + length > blocks_.front().size()) {
    blocks_.pop_front();
    headOffset_ = 0;
  }
  headOffset_ += length;
  lengths_.pop_front();
  ++firstSequence_;
  if (lengths_.empty()) {
    std::deque<std::string>().swap(blocks_);
    headOffset_ = 0;
  } else if (headOffset_ >= blocks_.front().size() && blocks_.size() > 1) {
    // The first block is used up: give it back now rather than with the next line.
    blocks_.pop_front();
    headOffset_ = 0;
  }
}

}  // namespace kly
