#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace dajo {

// The byte offset in `text`, a JSON document, at which the value under `codingPath` (object
// keys from the root, joined by ".") starts; absent when there is none. Of repeated keys the
// last one counts, as it does in the parsed document. For reasons that must say where a value
// is without quoting it.
std::optional<std::size_t> jsonValueOffset(std::string_view text, std::string_view codingPath);

}  // namespace dajo
