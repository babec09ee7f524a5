// Hex text typed by a person or pasted from elsewhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/HexCodec.h"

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
  // Every vector path reads and writes exactly what the scalar one does.
  const std::size_t groups = size / 2;
  std::vector<std::uint8_t> expected(groups);
  std::string expectedText(2 * size, '\0');
  kly::hex::decodeGroups(kly::hex::Path::scalar, text.data(), groups, expected.data());
  kly::hex::encode(kly::hex::Path::scalar, data, size, expectedText.data());
  for (const kly::hex::Path path : kly::hex::availablePaths()) {
    std::vector<std::uint8_t> decoded(groups);
    std::string encoded(2 * size, '\0');
    kly::hex::decodeGroups(path, text.data(), groups, decoded.data());
    kly::hex::encode(path, data, size, encoded.data());
    if (decoded != expected || encoded != expectedText)
      __builtin_trap();
  }
  return 0;
}
