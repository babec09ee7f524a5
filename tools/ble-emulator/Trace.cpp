/*
 * Formats packets as hex lines on standard error; both trace() forms skip the formatting while
 * tracing is off.
 */
#include "tools/ble-emulator/Trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace bleemu {

namespace {

std::atomic<bool> tracing{false};
// Taken during static initialisation, so times count from the program's start.
const auto started = std::chrono::steady_clock::now();

// Puts a space before each byte, so 01 ff gives " 01 ff" and an empty packet gives nothing.
std::string hex(const platform::ByteData& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

void line(const std::string& text) {
  const double at =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, "%9.3f %s\n", at, text.c_str());
}

}  // namespace

void setTracing(bool on) {
  tracing = on;
}

void trace(const std::string& what, std::uint16_t code, const platform::ByteData& params) {
  if (!tracing) {
    return;
  }
  // Room for 0x, four digits and the terminating zero: seven of the eight.
  char number[8];
  std::snprintf(number, sizeof number, "0x%04x", code);
  line(what + " " + number + ":" + hex(params));
}

void trace(const std::string& what, const platform::ByteData& pdu) {
  if (tracing) {
    line(what + ":" + hex(pdu));
  }
}

}  // namespace bleemu
