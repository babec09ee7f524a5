#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

namespace dajo {

// The case of `Enum` whose code is `code`; absent for a code that is not one of its cases. Each
// enumeration declares its own specialisation beside its cases.
template <class Enum>
std::optional<Enum> fromRawValue(std::int64_t code);

// The code of a case.
template <class Enum>
requires std::is_enum_v<Enum>
constexpr std::int64_t rawValue(Enum value) {
  return static_cast<std::int64_t>(value);
}

}  // namespace dajo
