#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "DajoBase/Export.h"

namespace dajo {

// Network and server-side failures offered to the app, each with the text shown to the user.
class DAJOBASE_EXPORT DajoError : public std::exception {
 public:
  struct NetworkError {
    std::string msg;
  };
  struct ApiError {
    std::int64_t code = 0;
    std::string msg;
  };
  using Case = std::variant<NetworkError, ApiError>;

  static DajoError networkError(std::string msg);
  static DajoError apiError(std::int64_t code, std::string msg);

  const Case& value() const { return value_; }

  // The user-facing text; always present.
  std::optional<std::string> errorDescription() const;
  std::optional<std::string> failureReason() const { return std::nullopt; }
  std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
  std::optional<std::string> helpAnchor() const { return std::nullopt; }

  const char* what() const noexcept override { return description_.c_str(); }

 private:
  explicit DajoError(Case value);

  Case value_;
  std::string description_;
};

}  // namespace dajo
