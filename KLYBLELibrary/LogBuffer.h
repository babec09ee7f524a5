#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KLYBLELibrary/Export.h"

namespace kly {

// An append-only list of text lines, safe from any thread. Lines are packed into fixed-size
// blocks, so a line costs its bytes and a four-byte length rather than a string object and an
// allocation of its own, and a long log never has to be copied to grow.
//
// Unbounded unless a cap is set; with one, the oldest lines are dropped and counted. Every line
// appended gets a sequence number (0 for the first line ever), so a reader can take only what
// was added since it last looked.
class KLYBLELIBRARY_EXPORT LogBuffer {
 public:
  // The lines from a sequence number on that are still held.
  struct Since {
    std::vector<std::string> lines;
    // The sequence number to ask from next time.
    std::uint64_t next = 0;
    // Lines from the sequence asked for that were gone before they could be read (dropped by
    // the cap, or cleared).
    std::uint64_t missed = 0;
  };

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

  // Holds at most `maxLines` lines, dropping the oldest; none (the default) is no limit.
  void setMaxLines(std::optional<std::size_t> maxLines);
  std::optional<std::size_t> maxLines() const;
  // Lines the cap has dropped since the buffer was made.
  std::uint64_t droppedLines() const;
  // The sequence number the next line appended will get.
  std::uint64_t nextSequence() const;
  // The lines held whose sequence number is `sequence` or later, oldest first.
  Since linesSince(std::uint64_t sequence) const;

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  // Room for `length` more bytes at the end of the last block.
  std::string& blockForLocked(std::size_t length);
  void dropOldestLocked();
  void trimLocked();

  mutable std::mutex mutex_;
  std::deque<std::string> blocks_;
  std::deque<std::uint32_t> lengths_;
  // Where the oldest line starts in the first block.
  std::size_t headOffset_ = 0;
  // Sequence number of the oldest line held.
  std::uint64_t firstSequence_ = 0;
  std::uint64_t dropped_ = 0;
  std::optional<std::size_t> maxLines_;
};

}  // namespace kly
