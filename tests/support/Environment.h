#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

// A whole number from the environment, to run a long test at another size or replay a seed:
// `fallback` where it is unset or empty. Anything else that is no whole number throws (the test
// fails saying so), so that a mistyped value never runs another test than the one asked for.
inline std::uint64_t numberFromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  const std::string_view value(text);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) {
    throw std::invalid_argument(std::string(name) + " is not a whole number: \"" + text + "\"");
  }
  return number;
}

}  // namespace testing_support
