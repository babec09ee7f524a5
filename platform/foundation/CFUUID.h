#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// A universally unique identifier, the stand-in for the platform's UUID facility.
class CFUUID {
 public:
  // A new random (version 4) identifier from the system's secure random source.
  static CFUUID create();

  // The standard text form: 36 characters, upper-case hexadecimal digits in groups of
  // 8-4-4-4-12 separated by hyphens.
  std::string string() const;

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform
