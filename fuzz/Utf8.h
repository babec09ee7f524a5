#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fuzzing {

// nlohmann's UTF-8 check, independent of the project's own: writing the text out replaces each
// bad sequence by U+FFFD, so the text is valid exactly when no replacement character appears.
inline bool isUtf8(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const auto count = [&](std::string_view in) {
    std::size_t n = 0;
    for (auto at = in.find(kReplacement); at != std::string_view::npos;
         at = in.find(kReplacement, at + kReplacement.size())) {
      ++n;
    }
    return n;
  };
  const std::string written = nlohmann::json(std::string(text))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return count(written) == count(text);
}

}  // namespace fuzzing
