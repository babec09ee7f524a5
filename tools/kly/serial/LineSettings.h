#pragma once

#include <cstdint>

namespace kly::tool {

// A serial line's settings as a program sets them on its port.
struct LineSettings {
  enum class Parity : std::uint8_t { none, odd, even, mark, space };

  std::uint32_t baudRate = 115200;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 1;
  Parity parity = Parity::none;
  bool hardwareFlow = false;  // RTS/CTS

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

}  // namespace kly::tool
