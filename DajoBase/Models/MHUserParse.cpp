/*
 * Builds user records from server JSON without throwing on bad fields: a value that is missing or
 * of the wrong kind comes back empty from usableValue(), and each caller decides whether that
 * costs the field or the record. parseUserList() runs parseUserInfo() on each element.
 */
#include "DajoBase/Models/MHUserParse.h"

#include <cstdint>
#include <string>
#include <utility>

#include "DajoBase/Models/JsonKind.h"

namespace dajo {

namespace {

// Null unless all four values are usable, so a partly filled follow record is never returned.
std::shared_ptr<MHUserFollow> followFromJson(const nlohmann::json& json) {
  const auto fromUserId = usableValue<std::int64_t>(json, "from_user_id");
  const auto toUserId = usableValue<std::int64_t>(json, "to_user_id");
  const auto following = usableValue<bool>(json, "following");
  const auto followed = usableValue<bool>(json, "followed");
  if (!fromUserId || !toUserId || !following || !followed)
    return nullptr;
  auto follow = std::make_shared<MHUserFollow>();
  follow->setFromUserId(*fromUserId);
  follow->setToUserId(*toUserId);
  follow->setFollowing(*following);
  follow->setFollowed(*followed);
  return follow;
}

}  // namespace

std::shared_ptr<MHUser> MHUserParse::parseUserInfo(const std::optional<nlohmann::json>& json) {
  if (!json)
    return nullptr;
  const auto userId = usableValue<std::int64_t>(*json, "user_id");
  if (!userId)
    return nullptr;
  auto user = std::make_shared<MHUser>();
  user->setUserId(*userId);
  user->setUserName(usableValue<std::string>(*json, "name"));
  user->setNickName(usableValue<std::string>(*json, "nick_name"));
  user->setAvatarUrl(usableValue<std::string>(*json, "avatar"));

  const auto follow = json->find("follow");
  if (follow == json->end() || !follow->is_object())
    return user;
  auto followRecord = followFromJson(*follow);
  // A "follow" that is null or a string leaves a user without one, but {"following": true} is an
  // object that lacks three keys and discards the whole user.
  if (!followRecord)
    return nullptr;
  user->setFollow(std::move(followRecord));
  return user;
}

std::optional<std::vector<std::shared_ptr<MHUser>>> MHUserParse::parseUserList(
    const std::optional<std::vector<nlohmann::json>>& listJson) {
  if (!listJson)
    return std::nullopt;
  std::vector<std::shared_ptr<MHUser>> users;
  for (const auto& json : *listJson) {
    // Skipped elements leave no gap: three elements whose second has no "user_id" give two users,
    // so positions need not match the input.
    if (auto user = parseUserInfo(json))
      users.push_back(std::move(user));
  }
  return users;
}

}  // namespace dajo
