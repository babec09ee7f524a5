#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "DajoBase/Export.h"
#include "DajoBase/Models/MHUser.h"

namespace dajo {

// A user with one extra field that takes no part in JSON: it encodes exactly as an MHUser, and
// `a` is 0 after decoding whatever the document holds.
class DAJOBASE_EXPORT Test : public MHUser {
 public:
  Test() = default;
  // Throws DecodingError.
  explicit Test(const KeyedDecodingContainer& container) : MHUser(container) {}

  // Throws DecodingError.
  static std::shared_ptr<Test> fromJson(const nlohmann::json& document);

  std::int64_t a() const { return a_; }
  void setA(std::int64_t value) { a_ = value; }

 private:
  std::int64_t a_ = 0;
};

}  // namespace dajo
