/*
 * Maps a follow relation to and from keyed JSON, with all four keys required in both directions.
 */
#include "DajoBase/Models/MHUserFollow.h"

namespace dajo {

// The initialisers run in the members' declaration order, which matches the key order here, so the
// earliest bad key is the one that throws.
MHUserFollow::MHUserFollow(const KeyedDecodingContainer& container)
    : fromUserId_(container.decode<std::int64_t>("from_user_id")),
      toUserId_(container.decode<std::int64_t>("to_user_id")),
      following_(container.decode<bool>("following")),
      followed_(container.decode<bool>("followed")) {}

void MHUserFollow::encode(KeyedEncodingContainer& container) const {
  container.encode("from_user_id", fromUserId_);
  container.encode("to_user_id", toUserId_);
  container.encode("following", following_);
  container.encode("followed", followed_);
}

std::shared_ptr<MHUserFollow> MHUserFollow::fromJson(const nlohmann::json& document) {
  return std::make_shared<MHUserFollow>(KeyedDecodingContainer(document));
}

}  // namespace dajo
