#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "DajoBase/Export.h"
#include "DajoBase/Models/KeyedDecodingContainer.h"
#include "DajoBase/Models/KeyedEncodingContainer.h"

namespace dajo {

// A user's personal profile, a value copied on assignment. Keyed form, in field order; the six
// optional fields are written only when present and read as absent when missing or null (their
// defaults are not applied then), every other key is required. The phone is keyed "phone1" so
// that a profile can share one object with a user's own "phone".
struct DAJOBASE_EXPORT UserProfile {
  static constexpr std::string_view defaultTags = "简约控,因为我懒,聊天见本质";

  std::optional<std::int64_t> gender = 1;
  std::optional<double> birthday = 0.0;
  std::optional<std::int64_t> height = 165;
  std::optional<float> weight = 65.0F;
  std::string bio;
  std::string location;
  std::optional<double> lat = 0.0;
  std::optional<double> lon = 0.0;
  std::string tags{defaultTags};
  std::string firstName;
  std::string lastName;
  std::string phone;
  std::int64_t lastCheckinTime = 0;
  std::int64_t contDays = 0;
  std::int64_t rank = 0;
  std::int64_t point = 0;
  std::int64_t charm = 0;
  std::int64_t fansNum = 0;
  std::int64_t focusNum = 0;
  std::int64_t invitedNum = 0;

  // Writes the profile's keys into `container`. Throws EncodingError.
  void encode(KeyedEncodingContainer& container) const;
  // Throws DecodingError.
  static UserProfile decode(const KeyedDecodingContainer& container);
  // The same without throwing: absent when any key fails.
  static std::optional<UserProfile> decodeIfPossible(const KeyedDecodingContainer& container);

  nlohmann::ordered_json toJson() const;
  // Throws DecodingError.
  static UserProfile fromJson(const nlohmann::json& document);

  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

}  // namespace dajo
