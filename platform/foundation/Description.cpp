#include "platform/foundation/Description.h"

#include <array>
#include <charconv>

namespace platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Data longer than this shows its first and last bytes only, so a log line stays readable.
constexpr std::size_t kFullDataLength = 24;
constexpr std::size_t kHeadLength = 16;
constexpr std::size_t kTailLength = 8;

void appendHex(std::string& text, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t at = text.size();
  text.resize(at + 2 * count);
  char* out = text.data() + at;
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
}

bool isPlainCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '.';
}

}  // namespace

std::string describe(std::string_view text) {
  return std::string(text);
}

std::string describe(const std::string& text) {
  return text;
}

std::string describe(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

std::string describe(bool value) {
  return value ? "true" : "false";
}

std::string describe(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string describe(const ByteData& data) {
  std::string text;
  appendDescription(text, data);
  return text;
}

void appendDescription(std::string& out, const ByteData& data) {
  std::array<char, 24> length{};
  const auto end = std::to_chars(length.data(), length.data() + length.size(), data.size()).ptr;
  out += "{length = ";
  out.append(length.data(), end);
  out += ", bytes = 0x";
  if (data.size() <= kFullDataLength) {
    appendHex(out, data.data(), data.size());
  } else {
    appendHex(out, data.data(), kHeadLength);
    out += " ... ";
    appendHex(out, data.data() + data.size() - kTailLength, kTailLength);
  }
  out += '}';
}

std::string describe(const NSError& error) {
  return error.description();
}

namespace description_detail {

std::string quoteIfNeeded(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text)
    plain = plain && isPlainCharacter(c);
  if (plain)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string indentContinuation(const std::string& text) {
  std::string indented;
  indented.reserve(text.size());
  for (char c : text) {
    indented.push_back(c);
    if (c == '\n')
      indented += "    ";
  }
  return indented;
}

}  // namespace description_detail

}  // namespace platform
