#pragma once

#include <optional>

#include "DajoBase/Models/DecodingError.h"

namespace dajo {

// The DecodingError that `decode` throws, or absent when it succeeds.
template <class Decode>
std::optional<DecodingError> decodingFailure(Decode&& decode) {
  try {
    decode();
  } catch (const DecodingError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace dajo
