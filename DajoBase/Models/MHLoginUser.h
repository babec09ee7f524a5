#pragma once

// The signed-in user: the MHUser fields plus the login token, account dates and flags, e-mail and
// profile.
//
// Stored form, for the signed-in user store:
//
//   std::string text = user->toJsonText();                // throws EncodingError
//   auto user = MHLoginUser::fromJsonText(text);          // throws DecodingError
//   auto user = MHLoginUser::fromJsonData(bytes);         // the same from platform::ByteData
//
// The text is one flat JSON object: the MHUser keys ("user_id", "name", "nick_name", "avatar",
// "follow", "phone"), then "token", "token_expiretime", "is_active", "date_join",
// "date_lastlogin", "email", "type", "role" (always written; an absent token or e-mail is null),
// then the profile's keys when there is a profile ("gender" ... "phone1" ... "invited_num").
// Decoding needs "user_id" and the eight login keys ("token" and "email" may be null, which reads
// as absent); a profile that does not decode is left absent rather than failing the user.
//
// Every decoding failure, text that is not JSON included, throws dajo::DecodingError; its kind()
// tells which (dataCorrupted for text that is not JSON) and what() names the key. The reasons
// never quote the text of a value, so they may be logged.
//
// From the server's login answer: MHLoginUser::userFromJson(object), which never fails.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "DajoBase/Export.h"
#include "DajoBase/Models/MHUser.h"
#include "DajoBase/Models/UserProfile.h"
#include "platform/foundation/ByteData.h"

namespace dajo {

class DAJOBASE_EXPORT MHLoginUser : public MHUser {
 public:
  MHLoginUser() = default;
  // Throws DecodingError.
  explicit MHLoginUser(const KeyedDecodingContainer& container);

  // Writes the user keys, the login keys and the profile keys into one object.
  void encode(KeyedEncodingContainer& container) const override;

  // Throws DecodingError.
  static std::shared_ptr<MHLoginUser> fromJson(const nlohmann::json& document);
  static std::shared_ptr<MHLoginUser> fromJsonText(std::string_view text);
  static std::shared_ptr<MHLoginUser> fromJsonData(const platform::ByteData& data);

  // The lenient mapping of the server's login answer: every key that is missing, null or of
  // another kind takes its fallback. The profile is read from the nested "user_profile" object.
  static std::shared_ptr<MHLoginUser> userFromJson(const nlohmann::json& json);

  const std::optional<std::string>& userToken() const { return userToken_; }
  void setUserToken(std::optional<std::string> value) { userToken_ = std::move(value); }
  std::int64_t userTokenExpired() const { return userTokenExpired_; }
  void setUserTokenExpired(std::int64_t value) { userTokenExpired_ = value; }
  std::int64_t isActive() const { return isActive_; }
  void setIsActive(std::int64_t value) { isActive_ = value; }
  std::int64_t dateJoined() const { return dateJoined_; }
  void setDateJoined(std::int64_t value) { dateJoined_ = value; }
  std::int64_t dateLastLogin() const { return dateLastLogin_; }
  void setDateLastLogin(std::int64_t value) { dateLastLogin_ = value; }
  // A copy: change it and set it back.
  const std::optional<UserProfile>& userProfile() const { return userProfile_; }
  void setUserProfile(std::optional<UserProfile> value) { userProfile_ = std::move(value); }
  const std::optional<std::string>& email() const { return email_; }
  void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
  std::int64_t equipmentType() const { return equipmentType_; }
  void setEquipmentType(std::int64_t value) { equipmentType_ = value; }
  std::int64_t role() const { return role_; }
  void setRole(std::int64_t value) { role_ = value; }

 private:
  std::optional<std::string> userToken_ = std::string();
  std::int64_t userTokenExpired_ = 0;
  std::int64_t isActive_ = 0;
  std::int64_t dateJoined_ = 0;
  std::int64_t dateLastLogin_ = 0;
  std::optional<UserProfile> userProfile_;
  std::optional<std::string> email_;
  std::int64_t equipmentType_ = 0;
  std::int64_t role_ = 0;
};

}  // namespace dajo
