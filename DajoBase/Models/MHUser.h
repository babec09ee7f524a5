#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "DajoBase/Export.h"
#include "DajoBase/Models/KeyedDecodingContainer.h"
#include "DajoBase/Models/KeyedEncodingContainer.h"
#include "DajoBase/Models/MHUserFollow.h"

namespace dajo {

// A user of the server, shared by reference. Keyed form, in key order: "user_id" (required),
// then "name", "nick_name", "avatar", "follow" (a nested follow object) and "phone", each
// written only when present and read as absent when missing or null.
//
// A derived record overrides encode() and chains the decoding constructor, so encoding through
// an MHUser reference and decoding a derived record both run the derived version.
class DAJOBASE_EXPORT MHUser {
 public:
  MHUser() = default;
  // Throws DecodingError; a failing "follow" fails the user.
  explicit MHUser(const KeyedDecodingContainer& container);
  virtual ~MHUser() = default;

  // Writes this record's keys into `container`. Throws EncodingError.
  virtual void encode(KeyedEncodingContainer& container) const;

  // The keyed form as a new JSON object, through the most-derived encode(). Throws EncodingError.
  nlohmann::ordered_json toJson() const;
  // The keyed form as compact JSON text. Throws EncodingError.
  std::string toJsonText() const;
  // Throws DecodingError.
  static std::shared_ptr<MHUser> fromJson(const nlohmann::json& document);

  std::int64_t userId() const { return userId_; }
  void setUserId(std::int64_t value) { userId_ = value; }
  const std::optional<std::string>& userPhone() const { return userPhone_; }
  void setUserPhone(std::optional<std::string> value) { userPhone_ = std::move(value); }
  const std::optional<std::string>& userName() const { return userName_; }
  void setUserName(std::optional<std::string> value) { userName_ = std::move(value); }
  const std::optional<std::string>& nickName() const { return nickName_; }
  void setNickName(std::optional<std::string> value) { nickName_ = std::move(value); }
  const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }
  void setAvatarUrl(std::optional<std::string> value) { avatarUrl_ = std::move(value); }
  const std::shared_ptr<MHUserFollow>& follow() const { return follow_; }
  void setFollow(std::shared_ptr<MHUserFollow> value) { follow_ = std::move(value); }

 private:
  std::int64_t userId_ = 0;
  std::optional<std::string> userPhone_;
  std::optional<std::string> userName_;
  std::optional<std::string> nickName_;
  std::optional<std::string> avatarUrl_;
  std::shared_ptr<MHUserFollow> follow_;
};

}  // namespace dajo
