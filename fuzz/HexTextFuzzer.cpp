// Hex text typed by a person or pasted from elsewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KLYBLELibrary/ByteUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = kly::ByteUtils::convertHexStrToData(text);
  if (text.empty() != !bytes.has_value())
    __builtin_trap();
  // One byte per group of two characters, the first group one character when the length is odd.
  if (bytes && bytes->size() != (size + 1) / 2)
    __builtin_trap();
  // Hex text of bytes reads back as the same bytes.
  if (bytes) {
    const auto hex = kly::ByteUtils::convertDataToHexStr(*bytes);
    if (kly::ByteUtils::convertHexStrToData(hex) != bytes)
      __builtin_trap();
  }
  return 0;
}
