#include "DajoBase/internal/JsonText.h"

#include <string>

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/EncodingError.h"

namespace dajo {

nlohmann::json parseJsonText(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // The parser's own message quotes the text it read, which may be a stored token.
    throw DecodingError(
        DecodingError::Kind::dataCorrupted, {},
        "The given data was not valid JSON (error at byte " + std::to_string(error.byte) + ").");
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond the range of a double, such as 1e400; the message would quote it.
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        "The given data was not valid JSON (a number is out of range).");
  }
}

nlohmann::json parseJsonData(const platform::ByteData& data) {
  return parseJsonText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string jsonText(const nlohmann::ordered_json& document) {
  try {
    return document.dump();
  } catch (const nlohmann::json::type_error&) {
    throw EncodingError("Unable to write JSON text: a string is not valid UTF-8.");
  }
}

}  // namespace dajo
