#include "DajoBase/Models/MHLoginUser.h"

#include "DajoBase/Models/JsonKind.h"
#include "DajoBase/internal/JsonText.h"

namespace dajo {

namespace {

// The profile of a login answer. Every optional field ends up present: a missing gender, height
// or weight is 0, not the UserProfile() default.
UserProfile profileFromJson(const nlohmann::json& json) {
  UserProfile profile;
  profile.bio = usableValue<std::string>(json, "bio").value_or("");
  // The server sends milliseconds.
  profile.birthday = usableValue<double>(json, "birthday").value_or(0.0) / 1000.0;
  // usableValue also drops numbers that do not fit, so a weight of 1e39 becomes 0 rather than
  // infinity.
  profile.weight = usableValue<float>(json, "weight").value_or(0.0F);
  // Only a number written as an integer counts here: 175 is kept, while 175.5 and even 175.0
  // become 0.
  profile.height = usableValue<std::int64_t>(json, "height").value_or(0);
  profile.location = usableValue<std::string>(json, "location").value_or("");
  profile.gender = usableValue<std::int64_t>(json, "gender").value_or(0);
  profile.lat = usableValue<double>(json, "lat").value_or(0.0);
  profile.lon = usableValue<double>(json, "lon").value_or(0.0);
  // The fallback comes from UserProfile instead of being an empty string written here.
  profile.tags =
      usableValue<std::string>(json, "tags").value_or(std::string(UserProfile::defaultTags));
  profile.point = usableValue<std::int64_t>(json, "point").value_or(0);
  profile.firstName = usableValue<std::string>(json, "first_name").value_or("");
  profile.lastName = usableValue<std::string>(json, "last_name").value_or("");
  profile.phone = usableValue<std::string>(json, "phone").value_or("");
  profile.lastCheckinTime = usableValue<std::int64_t>(json, "last_checkin_time").value_or(0);
  profile.contDays = usableValue<std::int64_t>(json, "cont_days").value_or(0);
  profile.rank = usableValue<std::int64_t>(json, "rank").value_or(0);
  profile.charm = usableValue<std::int64_t>(json, "charm").value_or(0);
  profile.fansNum = usableValue<std::int64_t>(json, "fans_num").value_or(0);
  profile.focusNum = usableValue<std::int64_t>(json, "focus_num").value_or(0);
  profile.invitedNum = usableValue<std::int64_t>(json, "invited_num").value_or(0);
  return profile;
}

}  // namespace

// "token" and "email" may be null: encode() writes an absent token or e-mail that way, and a
// stored user must read back.
MHLoginUser::MHLoginUser(const KeyedDecodingContainer& container)
    : MHUser(container),
      userToken_(container.decodeNullable<std::string>("token")),
      userTokenExpired_(container.decode<std::int64_t>("token_expiretime")),
      isActive_(container.decode<std::int64_t>("is_active")),
      dateJoined_(container.decode<std::int64_t>("date_join")),
      dateLastLogin_(container.decode<std::int64_t>("date_lastlogin")),
      email_(container.decodeNullable<std::string>("email")),
      equipmentType_(container.decode<std::int64_t>("type")),
      role_(container.decode<std::int64_t>("role")) {
  // A user stored without a profile has none of its keys: that is the normal case, not an error.
  userProfile_ = UserProfile::decodeIfPossible(container);
}

// The output keeps the order of these calls, so the MHUser keys come first and the profile's last.
void MHLoginUser::encode(KeyedEncodingContainer& container) const {
  MHUser::encode(container);
  // The key is written even without a token, because the decoding constructor accepts null here
  // but throws when the key is missing.
  container.encodeNullable("token", userToken_);
  container.encode("token_expiretime", userTokenExpired_);
  container.encode("is_active", isActive_);
  container.encode("date_join", dateJoined_);
  container.encode("date_lastlogin", dateLastLogin_);
  container.encodeNullable("email", email_);
  container.encode("type", equipmentType_);
  container.encode("role", role_);
  // The profile writes into the same container, not a nested object, so its keys must not clash
  // with those above.
  if (userProfile_)
    userProfile_->encode(container);
}

// There is no source text to hand on, so the reason for a number that does not fit lacks the byte
// position that fromJsonText can give.
std::shared_ptr<MHLoginUser> MHLoginUser::fromJson(const nlohmann::json& document) {
  return std::make_shared<MHLoginUser>(KeyedDecodingContainer(document));
}

// Input that is not an object yields a user made of fallbacks and no profile. Nothing tells the
// caller that a fallback was used: a missing "user_id" looks the same as an id of 0.
std::shared_ptr<MHLoginUser> MHLoginUser::userFromJson(const nlohmann::json& json) {
  auto user = std::make_shared<MHLoginUser>();
  user->setUserId(usableValue<std::int64_t>(json, "user_id").value_or(0));
  user->setUserName(usableValue<std::string>(json, "name").value_or(""));
  user->setNickName(usableValue<std::string>(json, "nick_name").value_or(""));
  user->setAvatarUrl(usableValue<std::string>(json, "avatar").value_or(""));
  user->setUserPhone(usableValue<std::string>(json, "phone").value_or(""));
  // A missing token becomes an empty string, not an absent one, so encode later writes "" and not
  // null.
  user->userToken_ = usableValue<std::string>(json, "token").value_or("");
  user->userTokenExpired_ = usableValue<std::int64_t>(json, "token_expiretime").value_or(0);
  user->dateJoined_ = usableValue<std::int64_t>(json, "date_join").value_or(0);
  user->dateLastLogin_ = usableValue<std::int64_t>(json, "date_lastlogin").value_or(0);
  user->isActive_ = usableValue<std::int64_t>(json, "is_active").value_or(0);
  // Likewise empty rather than absent, unlike the e-mail of a default-constructed user.
  user->email_ = usableValue<std::string>(json, "email").value_or("");
  user->equipmentType_ = usableValue<std::int64_t>(json, "type").value_or(0);
  user->role_ = usableValue<std::int64_t>(json, "role").value_or(0);
  if (json.is_object()) {
    const auto profile = json.find("user_profile");
    // Null or an array leaves the profile absent, whereas an empty object {} produces a profile
    // filled with fallbacks.
    if (profile != json.end() && profile->is_object())
      user->userProfile_ = profileFromJson(*profile);
  }
  return user;
}

std::shared_ptr<MHLoginUser> MHLoginUser::fromJsonText(std::string_view text) {
  // The document needs a named local because the container keeps only a pointer to it and must
  // find it alive while the constructor reads.
  const nlohmann::json document = parseJsonText(text);
  // Passing the text as source lets reasons give a byte position.
  return std::make_shared<MHLoginUser>(KeyedDecodingContainer(document, {}, text));
}

// Views the bytes as text without copying them. Empty data is not valid JSON and throws
// dataCorrupted.
std::shared_ptr<MHLoginUser> MHLoginUser::fromJsonData(const platform::ByteData& data) {
  return fromJsonText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace dajo
