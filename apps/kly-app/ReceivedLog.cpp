/*
 * Keeps the newest bytes received, up to a fixed capacity, and renders their tail as text or hex.
 * append() also feeds two counters and a running CRC-32 that cover bytes already pushed out of the
 * buffer. clear() restarts the buffer, one counter and the CRC, but leaves total_ running.
 */
#include "apps/kly-app/ReceivedLog.h"

#include <algorithm>
#include <array>

#include "KLYBLELibrary/ByteUtils.h"

namespace klyapp {

namespace {

// Length of the well-formed UTF-8 sequence starting at `at`, or 0.
std::size_t sequenceLength(const std::deque<std::uint8_t>& bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  std::size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the buffer counts as malformed for now; once its remaining
  // bytes arrive, the next rendering shows the character.
  if (at + length > bytes.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[at + i] & 0xc0) != 0x80) {
      return 0;
    }
  }
  return length;
}

}  // namespace

void ReceivedLog::append(const platform::ByteData& bytes) {
  total_ += bytes.size();
  sinceClear_ += bytes.size();
  for (const std::uint8_t byte : bytes) {
    crc_ ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // One step of the bit-reflected CRC-32: the mask is all ones when the low bit is set and
      // zero otherwise, which saves a branch.
      crc_ = (crc_ >> 1) ^ (0xedb88320U & (0U - (crc_ & 1U)));
    }
  }
  // A block that fills the buffer alone replaces its contents with the block's last capacity_
  // bytes.
  if (bytes.size() >= capacity_) {
    bytes_.assign(bytes.end() - static_cast<std::ptrdiff_t>(capacity_), bytes.end());
    return;
  }
  // With capacity 10, 8 bytes held and 5 arriving, the sum is 13, so the oldest 3 go and the
  // buffer ends exactly full.
  const std::size_t overflow = bytes_.size() + bytes.size();
  if (overflow > capacity_) {
    bytes_.erase(bytes_.begin(),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(overflow - capacity_));
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ReceivedLog::clear() {
  bytes_.clear();
  sinceClear_ = 0;
  crc_ = 0xffffffff;
}

std::string ReceivedLog::text(std::size_t maxBytes) const {
  const std::size_t count = std::min(maxBytes, bytes_.size());
  std::string text;
  text.reserve(count);
  // The tail can start inside a UTF-8 character; its leftover continuation bytes then each show as
  // a dot.
  std::size_t at = bytes_.size() - count;
  while (at < bytes_.size()) {
    const std::uint8_t byte = bytes_[at];
    if (byte >= 0x80) {
      // Text the chip sent in UTF-8 is shown as it is; anything else is a dot.
      if (const std::size_t length = sequenceLength(bytes_, at); length > 0) {
        for (std::size_t i = 0; i < length; ++i) {
          text += static_cast<char>(bytes_[at + i]);
        }
        at += length;
        continue;
      }
      text += "·";
    } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) {
      text += "·";
    } else {
      text += static_cast<char>(byte);
    }
    ++at;
  }
  return text;
}

std::string ReceivedLog::hex(std::size_t maxBytes) const {
  const std::size_t count = std::min(maxBytes, bytes_.size());
  std::string text;
  text.reserve(count * 3);
  for (auto it = bytes_.end() - static_cast<std::ptrdiff_t>(count); it != bytes_.end(); ++it) {
    const std::array<std::uint8_t, 1> byte = {*it};
    // The space goes before every byte but the first, so none leads or trails.
    if (!text.empty()) {
      text += ' ';
    }
    text += kly::ByteUtils::convertDataToHexStr(byte);
  }
  return text;
}

}  // namespace klyapp
