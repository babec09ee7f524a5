#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/foundation/ByteData.h"

namespace dajo {

// Parses a JSON document. Throws DecodingError (dataCorrupted) when the text is not JSON.
nlohmann::json parseJsonText(std::string_view text);
nlohmann::json parseJsonData(const platform::ByteData& data);

// Compact JSON text, keys in the document's order and non-ASCII text as UTF-8. Throws
// EncodingError when a string is not valid UTF-8.
std::string jsonText(const nlohmann::ordered_json& document);

}  // namespace dajo
