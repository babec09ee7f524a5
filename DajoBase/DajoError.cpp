/*
 * Builds the two error cases and fixes their user-facing text at construction.
 */
#include "DajoBase/DajoError.h"

#include <utility>

namespace dajo {

namespace {

struct Describe {
  std::string operator()(const DajoError::NetworkError&) const { return "网络似乎断开啦"; }
  // The server's message is shown with one trailing space; the code is not part of the text.
  std::string operator()(const DajoError::ApiError& e) const { return e.msg + " "; }
};

}  // namespace

DajoError::DajoError(Case value)
    : value_(std::move(value)), description_(std::visit(Describe{}, value_)) {}

DajoError DajoError::networkError(std::string msg) {
  return DajoError(NetworkError{std::move(msg)});
}

DajoError DajoError::apiError(std::int64_t code, std::string msg) {
  return DajoError(ApiError{code, std::move(msg)});
}

std::optional<std::string> DajoError::errorDescription() const {
  return description_;
}

}  // namespace dajo
