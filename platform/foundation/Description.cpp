/*
 * Turns values into log text. Plain values convert directly, while byte data is written straight
 * into the caller's string, and its describe() merely wraps that. The helpers in
 * description_detail serve the container and format templates of the header: they quote texts,
 * indent nested lines and put finished descriptions into a format.
 */
#include "platform/foundation/Description.h"

#include <cxxabi.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Data longer than this shows its first and last bytes only, so a log line stays readable.
constexpr std::size_t kFullDataLength = 24;
// Head and tail together equal the full-length limit, so the two parts of shortened data never
// overlap: 25 bytes show the first 16 and last 8 and leave out one.
constexpr std::size_t kHeadLength = 16;
constexpr std::size_t kTailLength = 8;

// Grows the string once and writes two digits per byte in place, keeping what the string already
// holds.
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
  // Without a precision, to_chars gives the shortest text that reads back as the same double, such
  // as 0.1, and it fits the buffer. No terminator is written, so the end comes from the result
  // pointer.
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

std::string describeObject(const std::type_info& type, const void* address) {
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter. If it fails, the
  // raw type name is printed instead.
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  char where[2 + 2 * sizeof(void*) + 1];
  std::snprintf(where, sizeof where, "%p", address);
  std::string text = "<";
  text.append(status == 0 && demangled ? demangled.get() : type.name());
  text.append(": ").append(where).append(">");
  return text;
}

namespace description_detail {

std::string quoteIfNeeded(std::string_view text) {
  // An empty text starts as not plain and so comes out as a pair of quotes.
  bool plain = !text.empty();
  for (char c : text)
    plain = plain && isPlainCharacter(c);
  if (plain)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Quotes and backslashes are escaped so that the closing quote stays unambiguous: a"b becomes
    // "a\"b".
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

// Makes one pass over the format, so a "%@" inside an inserted value is not replaced. Marks
// without a value stay as they are, and surplus values are dropped: "%@ of %@" with the single
// value 3 gives "3 of %@".
std::string fill(std::string_view format, std::initializer_list<std::string> values) {
  std::size_t size = format.size();
  for (const auto& value : values)
    size += value.size();
  std::string text;
  text.reserve(size);
  auto next = values.begin();
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = format.find("%@", at);
    if (mark == std::string_view::npos || next == values.end()) {
      text.append(format.substr(at));
      return text;
    }
    text.append(format.substr(at, mark - at));
    text.append(*next++);
    at = mark + 2;
  }
}

}  // namespace description_detail

}  // namespace platform
