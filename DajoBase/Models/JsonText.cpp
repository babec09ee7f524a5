#include "DajoBase/Models/JsonText.h"

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/EncodingError.h"

namespace dajo {

nlohmann::json parseJsonText(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        std::string("The given data was not valid JSON: ") + error.what());
  }
}

nlohmann::json parseJsonData(const platform::ByteData& data) {
  return parseJsonText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string jsonText(const nlohmann::ordered_json& document) {
  try {
    return document.dump();
  } catch (const nlohmann::json::type_error& error) {
    throw EncodingError(std::string("Unable to write JSON text: ") + error.what());
  }
}

}  // namespace dajo
