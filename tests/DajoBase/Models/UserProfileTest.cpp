/*
 * Pins the default values and the strict keyed coding of UserProfile. Measurements such as gender,
 * height or latitude may be missing or null and then decode as absent, while the keys from
 * requiredKeys have to be there. A faulty key makes fromJson throw and makes decodeIfPossible
 * return nothing for the same input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "DajoBase/Models/UserProfile.h"
#include "DajoBase/internal/JsonText.h"
#include "tests/DajoBase/Models/DecodingFailure.h"

namespace dajo {
namespace {

using Kind = DecodingError::Kind;

// The required keys only, with "phone" where "phone1" belongs.
nlohmann::json requiredKeys() {
  // "phone1" and "phone" hold different values, so a decoder reading the wrong key would give
  // "ignored" instead of "123".
  return parseJsonText(R"({"bio":"b","location":"l","tags":"t","first_name":"f","last_name":"g",
      "phone1":"123","phone":"ignored","last_checkin_time":1,"cont_days":2,"rank":3,"point":4,
      "charm":5,"fans_num":6,"focus_num":7,"invited_num":8})");
}

TEST(UserProfile, DefaultsAreTheDocumentedValues) {
  const UserProfile profile;
  EXPECT_EQ(profile.gender, 1);
  EXPECT_EQ(profile.height, 165);
  EXPECT_EQ(profile.weight, 65.0F);
  EXPECT_EQ(profile.birthday, 0.0);
  EXPECT_EQ(profile.lat, 0.0);
  EXPECT_EQ(profile.lon, 0.0);
  EXPECT_EQ(profile.tags, "简约控,因为我懒,聊天见本质");
}

TEST(UserProfile, EncodesEveryKeyInFieldOrder) {
  // Exact text again: the floating-point fields keep a decimal part, as in 0.0 and 65.0, while the
  // integers are written without one.
  EXPECT_EQ(jsonText(UserProfile().toJson()),
            R"({"gender":1,"birthday":0.0,"height":165,"weight":65.0,"bio":"","location":"",)"
            R"("lat":0.0,"lon":0.0,"tags":"简约控,因为我懒,聊天见本质","first_name":"",)"
            R"("last_name":"","phone1":"","last_checkin_time":0,"cont_days":0,"rank":0,)"
            R"("point":0,"charm":0,"fans_num":0,"focus_num":0,"invited_num":0})");
}

TEST(UserProfile, AbsentOptionalFieldsAreLeftOutAndDecodeAbsent) {
  const UserProfile decoded = UserProfile::fromJson(requiredKeys());
  nlohmann::json nulls = requiredKeys();
  nulls["gender"] = nullptr;
  nulls["lat"] = nullptr;
  EXPECT_EQ(UserProfile::decodeIfPossible(KeyedDecodingContainer(nulls)), decoded);
  EXPECT_EQ(UserProfile::fromJson(nulls), decoded);
  // Absent must stay absent: the defaults of a newly made profile, such as gender 1 or height 165,
  // must not fill in for keys that the document lacks.
  EXPECT_EQ(decoded.gender, std::nullopt);
  EXPECT_EQ(decoded.height, std::nullopt);
  EXPECT_EQ(decoded.weight, std::nullopt);
  EXPECT_EQ(decoded.birthday, std::nullopt);
  EXPECT_EQ(decoded.lat, std::nullopt);
  EXPECT_EQ(decoded.lon, std::nullopt);
  EXPECT_EQ(decoded.phone, "123");
  EXPECT_EQ(decoded.invitedNum, 8);

  // Absent fields are left out on writing, not written as null. "phone" is missing for another
  // reason: the profile's phone goes out under "phone1".
  const auto json = decoded.toJson();
  EXPECT_FALSE(json.contains("gender"));
  EXPECT_FALSE(json.contains("lat"));
  EXPECT_FALSE(json.contains("phone"));
  EXPECT_EQ(UserProfile::fromJson(json), decoded);
}

TEST(UserProfile, RoundTripsEveryField) {
  // The values are picked to expose losses. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so a detour through floating point would change it. 70.3F has no exact binary form, and
  // the quotes in the bio need escaping.
  const UserProfile profile{.gender = 2,
                            .birthday = 1234567.891,
                            .height = 180,
                            .weight = 70.3F,
                            .bio = "bio \"quoted\"",
                            .location = "上海",
                            .lat = 31.2304,
                            .lon = -121.4737,
                            .tags = "a,b",
                            .firstName = "f",
                            .lastName = "l",
                            .phone = "555",
                            .lastCheckinTime = 1700000000000,
                            .contDays = 3,
                            .rank = -1,
                            .point = 9007199254740993,
                            .charm = 5,
                            .fansNum = 6,
                            .focusNum = 7,
                            .invitedNum = 8};
  // Goes through text and back, so that number printing and string escaping are tested along with
  // the key mapping.
  EXPECT_EQ(UserProfile::fromJson(parseJsonText(jsonText(profile.toJson()))), profile);
}

TEST(UserProfile, RequiredKeysFailTheWholeProfile) {
  struct Case {
    const char* key;
    std::optional<nlohmann::json> value;  // absent: the key is removed
    Kind kind;
  };
  // Optional does not mean unchecked: gender may be missing, but a string there still fails. 1e39
  // is a valid double yet exceeds the largest float, about 3.4e38, so the weight is reported as
  // dataCorrupted and not as typeMismatch.
  const std::vector<Case> cases = {
      {"tags", std::nullopt, Kind::keyNotFound},
      {"phone1", std::nullopt, Kind::keyNotFound},
      {"invited_num", std::nullopt, Kind::keyNotFound},
      {"tags", nlohmann::json(nullptr), Kind::valueNotFound},
      {"rank", "1", Kind::typeMismatch},
      {"gender", "male", Kind::typeMismatch},
      {"weight", 1e39, Kind::dataCorrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    nlohmann::json json = requiredKeys();
    if (c.value) {
      json[c.key] = *c.value;
    } else {
      json.erase(c.key);
    }
    const auto failure = decodingFailure([&] { UserProfile::fromJson(json); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind);
    EXPECT_EQ(failure->codingPath(), c.key);
    // The same input through the other entry point: the error is swallowed and the whole profile
    // is absent, with no partly filled result.
    EXPECT_EQ(UserProfile::decodeIfPossible(KeyedDecodingContainer(json)), std::nullopt);
  }
}

}  // namespace
}  // namespace dajo
