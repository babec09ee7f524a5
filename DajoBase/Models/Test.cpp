/*
 * Decodes a Test from a JSON document through its chained constructor.
 */
#include "DajoBase/Models/Test.h"

namespace dajo {

std::shared_ptr<Test> Test::fromJson(const nlohmann::json& document) {
  return std::make_shared<Test>(KeyedDecodingContainer(document));
}

}  // namespace dajo
