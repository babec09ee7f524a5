#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "DajoBase/Export.h"
#include "DajoBase/Models/KeyedDecodingContainer.h"
#include "DajoBase/Models/KeyedEncodingContainer.h"

namespace dajo {

// The follow relation between two users, shared by reference. Keyed form, every key required:
// "from_user_id", "to_user_id", "following", "followed".
class DAJOBASE_EXPORT MHUserFollow final {
 public:
  MHUserFollow() = default;
  // Throws DecodingError.
  explicit MHUserFollow(const KeyedDecodingContainer& container);

  void encode(KeyedEncodingContainer& container) const;
  // Throws DecodingError.
  static std::shared_ptr<MHUserFollow> fromJson(const nlohmann::json& document);

  std::int64_t fromUserId() const { return fromUserId_; }
  void setFromUserId(std::int64_t value) { fromUserId_ = value; }
  std::int64_t toUserId() const { return toUserId_; }
  void setToUserId(std::int64_t value) { toUserId_ = value; }
  bool following() const { return following_; }
  void setFollowing(bool value) { following_ = value; }
  bool followed() const { return followed_; }
  void setFollowed(bool value) { followed_ = value; }

 private:
  std::int64_t fromUserId_ = 0;
  std::int64_t toUserId_ = 0;
  bool following_ = false;
  bool followed_ = false;
};

}  // namespace dajo
