/*
 * Pins the two ways a signed-in user is built from JSON: the strict keyed coding behind fromJson,
 * fromJsonText and fromJsonData, and the lenient mapping behind userFromJson. The strict tests
 * start from kStoredUser or short broken texts and check the decoded fields, the text written
 * back, or the DecodingError that decodingFailure captures. The lenient tests feed server-style
 * answers and check that unusable values turn into fallbacks instead of errors. The last test
 * joins both halves: whatever the mapping produces must pass through toJsonText and the strict
 * decoder unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DajoBase/Models/EncodingError.h"
#include "DajoBase/Models/MHLoginUser.h"
#include "DajoBase/internal/JsonText.h"
#include "tests/DajoBase/Models/DecodingFailure.h"
#include "tests/DajoBase/Models/ExpectSameUser.h"

namespace dajo {
namespace {

using Kind = DecodingError::Kind;

// A stored signed-in user with a profile: user, login and profile keys in one flat object, in
// the order they are written.
constexpr const char* kStoredUser =
    R"({"user_id":42,"name":"Wang","nick_name":"wang","avatar":"https://example.com/a.png",)"
    R"("phone":"13800000000","token":"tok","token_expiretime":3600,"is_active":1,)"
    R"("date_join":1600000000000,"date_lastlogin":1700000000000,"email":"w@example.com",)"
    R"("type":2,"role":3,"gender":0,"birthday":631152000.0,"height":172,"weight":60.5,)"
    R"("bio":"hi","location":"北京","lat":39.9,"lon":116.4,"tags":"简约控","first_name":"F",)"
    R"("last_name":"L","phone1":"13900000000","last_checkin_time":5,"cont_days":6,"rank":7,)"
    R"("point":8,"charm":9,"fans_num":10,"focus_num":11,"invited_num":12})";

// A server login answer with every key.
constexpr const char* kLoginAnswer = R"({
  "user_id": 42, "name": "Wang", "nick_name": "wang", "avatar": "https://example.com/a.png",
  "phone": "13800000000", "token": "tok", "token_expiretime": 3600, "date_join": 1600000000000,
  "date_lastlogin": 1700000000000, "is_active": 1, "email": "w@example.com", "type": 2, "role": 3,
  "follow": {"from_user_id": 1, "to_user_id": 2, "following": true, "followed": true},
  "user_profile": {
    "bio": "hi", "birthday": 631152000123, "weight": 60.5, "height": 172, "location": "北京",
    "gender": 2, "lat": 39.9, "lon": 116.4, "tags": "简约控", "point": 8, "first_name": "F",
    "last_name": "L", "phone": "13900000000", "last_checkin_time": 5, "cont_days": 6, "rank": 7,
    "charm": 9, "fans_num": 10, "focus_num": 11, "invited_num": 12
  }
})";

using test::expectSameUser;

// --- keyed coding (the stored form) ---

TEST(MHLoginUserCoding, StoredFormReadsBackAndWritesTheSameText) {
  // The closing comparison is on exact text, so key order, number spelling such as 631152000.0 and
  // 60.5, and unescaped Chinese characters are all part of the stored format this test holds
  // fixed.
  const auto user = MHLoginUser::fromJsonText(kStoredUser);
  EXPECT_EQ(user->userId(), 42);
  EXPECT_EQ(user->userPhone(), "13800000000");
  EXPECT_EQ(user->userToken(), "tok");
  EXPECT_EQ(user->dateLastLogin(), 1700000000000);
  EXPECT_EQ(user->email(), "w@example.com");
  EXPECT_EQ(user->equipmentType(), 2);
  ASSERT_TRUE(user->userProfile());
  // The flat object carries two phones, "phone" for the user and "phone1" for the profile. Their
  // different values show that neither is read into the other's place.
  EXPECT_EQ(user->userProfile()->phone, "13900000000");
  EXPECT_EQ(user->userProfile()->gender, 0);
  EXPECT_EQ(user->userProfile()->location, "北京");
  EXPECT_EQ(user->userProfile()->invitedNum, 12);
  EXPECT_EQ(user->toJsonText(), kStoredUser);
}

TEST(MHLoginUserCoding, ProfileThatDoesNotDecodeIsDroppedNotTheUser) {
  // Both keys belong to the profile and are required there, so removing either one makes the
  // profile undecodable. The failure has to stay inside the profile: the login fields around it
  // must still decode.
  for (const char* broken : {"tags", "phone1"}) {
    SCOPED_TRACE(broken);
    // Parsed afresh in each pass, so that the key erased in the pass before is back and just one
    // key is missing at a time.
    auto json = parseJsonText(kStoredUser);
    json.erase(broken);
    const auto user = MHLoginUser::fromJson(json);
    EXPECT_EQ(user->userProfile(), std::nullopt);
    EXPECT_EQ(user->userId(), 42);
    EXPECT_EQ(user->userPhone(), "13800000000");
    EXPECT_EQ(user->userToken(), "tok");
    EXPECT_EQ(user->role(), 3);
  }
}

// encode() writes an absent token or e-mail as null; such a user must read back.
TEST(MHLoginUserCoding, AbsentTokenAndEmailAreStoredAsNullAndReadBack) {
  MHLoginUser user;
  user.setUserId(3);
  // A new user holds an empty token, not an absent one, so the token is written as "" while the
  // absent e-mail becomes null. The absent name, nick name, avatar and phone get no key, and
  // without a profile no profile key is written either.
  EXPECT_EQ(user.toJsonText(),
            R"({"user_id":3,"token":"","token_expiretime":0,"is_active":0,"date_join":0,)"
            R"("date_lastlogin":0,"email":null,"type":0,"role":0})");
  auto decoded = MHLoginUser::fromJsonText(user.toJsonText());
  EXPECT_EQ(decoded->userToken(), "");
  EXPECT_EQ(decoded->email(), std::nullopt);
  EXPECT_EQ(decoded->userProfile(), std::nullopt);

  // Clearing the token is what brings out the null form. The decoder has to turn that null back
  // into an absent token, not into the "" of a new user.
  user.setUserToken(std::nullopt);
  EXPECT_EQ(user.toJson()["token"], nullptr);
  decoded = MHLoginUser::fromJsonText(user.toJsonText());
  expectSameUser(*decoded, user);
}

TEST(MHLoginUserCoding, LoginKeysAreRequired) {
  struct Case {
    const char* key;
    std::optional<nlohmann::json> value;  // absent: the key is removed
    Kind kind;
  };
  // The first nine rows remove a key, the other four replace its value with one of the wrong kind.
  // "email" is required only as a key: a null e-mail decodes as absent, but a missing key is an
  // error. For "date_join" a null is not accepted and gives valueNotFound, and 1.5 is not rounded
  // to fit "role".
  const std::vector<Case> cases = {
      {"user_id", std::nullopt, Kind::keyNotFound},
      {"token", std::nullopt, Kind::keyNotFound},
      {"token_expiretime", std::nullopt, Kind::keyNotFound},
      {"is_active", std::nullopt, Kind::keyNotFound},
      {"date_join", std::nullopt, Kind::keyNotFound},
      {"date_lastlogin", std::nullopt, Kind::keyNotFound},
      {"email", std::nullopt, Kind::keyNotFound},
      {"type", std::nullopt, Kind::keyNotFound},
      {"role", std::nullopt, Kind::keyNotFound},
      {"token", 5, Kind::typeMismatch},
      {"is_active", true, Kind::typeMismatch},
      {"date_join", nlohmann::json(nullptr), Kind::valueNotFound},
      {"role", 1.5, Kind::typeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto json = parseJsonText(kStoredUser);
    // An empty optional erases the key, while an optional holding JSON null stores a null under
    // it. The two must stay apart because they expect different kinds, keyNotFound and
    // valueNotFound.
    if (c.value) {
      json[c.key] = *c.value;
    } else {
      json.erase(c.key);
    }
    const auto failure = decodingFailure([&] { MHLoginUser::fromJson(json); });
    // ASSERT ends the test here when nothing was thrown; EXPECT would carry on and dereference an
    // empty optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind);
    EXPECT_EQ(failure->codingPath(), c.key);
  }
}

TEST(MHLoginUserCoding, TextThatIsNotAJsonObjectFails) {
  struct Case {
    std::string text;
    Kind kind;
  };
  // Text that does not parse is dataCorrupted, including one stray byte after a complete object
  // and 1e400, which is beyond the range of a double. Text that parses but has no object at the
  // top, such as [] or a bare string, is typeMismatch. Three rows place the token before the point
  // of failure, so a message that echoed the input read so far would contain it.
  const std::vector<Case> cases = {
      {"", Kind::dataCorrupted},
      {"not json", Kind::dataCorrupted},
      {std::string(kStoredUser) + "x", Kind::dataCorrupted},
      {"{\"user_id\":1,\"name\":\"\xff\"}", Kind::dataCorrupted},  // not UTF-8
      {R"({"user_id":1,"token":"s3cret)", Kind::dataCorrupted},
      {R"({"user_id":1,"token":"s3cret",})", Kind::dataCorrupted},
      {R"({"user_id":1,"token":"s3cret","token_expiretime":1e400})", Kind::dataCorrupted},
      {"-1e400", Kind::dataCorrupted},
      {"[]", Kind::typeMismatch},
      {"\"user\"", Kind::typeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto failure = decodingFailure([&] { MHLoginUser::fromJsonText(c.text); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind);
    // The reason may be logged: it must not quote the stored text.
    EXPECT_EQ(std::string(failure->what()).find("s3cret"), std::string::npos) << failure->what();
  }
}

TEST(MHLoginUserCoding, ANumberThatDoesNotFitIsReportedByKeyAndOffsetNeverQuoted) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // 9223372036854775808 is one more than the largest signed 64-bit value, and 18446744073709551615
  // is the largest unsigned one. Offsets count bytes from 0 and point at the first digit:
  // {"user_id": takes bytes 0 to 10, so the number starts at 11. A nested key is reported by its
  // dotted path.
  const std::vector<Case> cases = {
      {R"({"user_id":9223372036854775808})",
       R"(The JSON number for key "user_id" at byte 11 does not fit in Int.)"},
      {R"({"user_id":1,"follow":{"from_user_id":18446744073709551615}})",
       R"(The JSON number for key "follow.from_user_id" at byte 38 does not fit in Int.)"},
  };
  for (const auto& c : cases) {
    const auto failure = decodingFailure([&] { MHLoginUser::fromJsonText(c.text); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::dataCorrupted);
    EXPECT_STREQ(failure->what(), c.reason);
  }
  // Without the text only the key can be given.
  const auto failure = decodingFailure(
      [] { MHLoginUser::fromJson(parseJsonText(R"({"user_id":9223372036854775808})")); });
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->what(), R"(The JSON number for key "user_id" does not fit in Int.)");
}

TEST(MHLoginUserCoding, ReadsBytes) {
  // The byte range is taken from a std::string, so it ends with the closing brace and includes no
  // terminating zero.
  const std::string text = kStoredUser;
  const auto user = MHLoginUser::fromJsonData(platform::ByteData(text.begin(), text.end()));
  EXPECT_EQ(user->toJsonText(), text);
}

TEST(MHLoginUserCoding, EncodingThroughTheBaseRunsTheLoginVersion) {
  const auto user = MHLoginUser::fromJsonText(kStoredUser);
  // Calling through the base reference shows that encoding is dispatched on the object's real
  // type. If the base encoded only its own keys, the login and profile keys would be missing from
  // the text.
  const MHUser& base = *user;
  EXPECT_EQ(base.toJsonText(), kStoredUser);
}

TEST(MHLoginUserCoding, ValuesJsonCannotHoldAreEncodingErrors) {
  auto user = MHLoginUser::fromJsonText(kStoredUser);
  auto profile = *user->userProfile();
  // JSON has no spelling for NaN, so encoding must throw instead of writing something the decoder
  // would reject. The profile is copied out, changed and set back.
  profile.weight = std::nanf("");
  user->setUserProfile(profile);
  EXPECT_THROW(user->toJsonText(), EncodingError);

  // Starts from a fresh user, so that the second error can only come from the name, whose single
  // byte 0xff is not valid UTF-8, and not from the NaN set above.
  user = MHLoginUser::fromJsonText(kStoredUser);
  user->setUserName("\xff");
  EXPECT_THROW(user->toJsonText(), EncodingError);
}

// --- lenient mapping of the login answer ---

TEST(MHLoginUserFromJson, EmptyObjectGivesEmptyStringsAndZeros) {
  const auto user = MHLoginUser::userFromJson(nlohmann::json::object());
  EXPECT_EQ(user->userId(), 0);
  // These are optionals, and an absent one does not compare equal to "". The loop therefore proves
  // that the mapping fills each text in, where a newly made user has for example no e-mail.
  for (const auto* text : {&user->userName(), &user->nickName(), &user->avatarUrl(),
                           &user->userPhone(), &user->userToken(), &user->email()}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(user->userTokenExpired(), 0);
  EXPECT_EQ(user->isActive(), 0);
  EXPECT_EQ(user->dateJoined(), 0);
  EXPECT_EQ(user->dateLastLogin(), 0);
  EXPECT_EQ(user->equipmentType(), 0);
  EXPECT_EQ(user->role(), 0);
  EXPECT_EQ(user->follow(), nullptr);
  EXPECT_EQ(user->userProfile(), std::nullopt);
  // Not an object at all: the same user.
  expectSameUser(*MHLoginUser::userFromJson(nlohmann::json::array()), *user);
}

TEST(MHLoginUserFromJson, MapsEveryKeyOfTheAnswer) {
  const auto user = MHLoginUser::userFromJson(parseJsonText(kLoginAnswer));
  // The answer carries the same values as kStoredUser except for two profile fields, so the
  // expected user is decoded from the stored form and only those are changed.
  auto expected = MHLoginUser::fromJsonText(kStoredUser);
  auto profile = *expected->userProfile();
  profile.gender = 2;
  // The server sends the birthday in milliseconds and the profile keeps seconds: 631152000123
  // becomes 631152000.123, with the fraction kept.
  profile.birthday = 631152000.123;
  expected->setUserProfile(profile);
  expectSameUser(*user, *expected);
  EXPECT_EQ(user->follow(), nullptr);  // "follow" is not read
}

TEST(MHLoginUserFromJson, ValuesOfOtherKindsTakeTheirFallback) {
  // Nothing is converted: "12" is not read as 12, 1.5 is not cut to 1, true is not 1, and a role
  // one past the signed 64-bit range does not wrap. The valid "type" at the end shows that bad
  // neighbours do not spoil a good value.
  const auto user = MHLoginUser::userFromJson(parseJsonText(
      R"({"user_id":"12","name":5,"token":null,"email":5,"date_join":1.5,"is_active":true,
          "role":9223372036854775808,"type":3})"));
  EXPECT_EQ(user->userId(), 0);
  EXPECT_EQ(user->userName(), "");
  EXPECT_EQ(user->userToken(), "");
  EXPECT_EQ(user->email(), "");
  EXPECT_EQ(user->dateJoined(), 0);
  EXPECT_EQ(user->isActive(), 0);
  EXPECT_EQ(user->role(), 0);
  EXPECT_EQ(user->equipmentType(), 3);
}

TEST(MHLoginUserFromJson, ProfileFallbacksAreZeroNotTheProfileDefaults) {
  const auto user =
      MHLoginUser::userFromJson(parseJsonText(R"({"user_profile":{"birthday":1500}})"));
  ASSERT_TRUE(user->userProfile());
  const UserProfile& profile = *user->userProfile();
  // 1500 milliseconds are 1.5 seconds.
  EXPECT_EQ(profile.birthday, 1.5);
  EXPECT_EQ(profile.gender, 0);
  EXPECT_EQ(profile.height, 0);
  EXPECT_EQ(profile.weight, 0.0F);
  EXPECT_EQ(profile.lat, 0.0);
  EXPECT_EQ(profile.lon, 0.0);
  // Tags are the exception: a missing value takes the same text as a default-made profile, whereas
  // gender, height and weight become 0 instead of 1, 165 and 65.
  EXPECT_EQ(profile.tags, "简约控,因为我懒,聊天见本质");
  EXPECT_EQ(profile.phone, "");
  EXPECT_EQ(profile.bio, "");
  EXPECT_EQ(profile.rank, 0);
}

TEST(MHLoginUserFromJson, ProfileThatIsNoObjectIsLeftAbsent) {
  // Each fragment is spliced in as the value of "user_profile". The login fields around it must
  // map as usual.
  for (const char* profile : {R"("x")", "5", "null", "[]"}) {
    SCOPED_TRACE(profile);
    const auto user = MHLoginUser::userFromJson(parseJsonText(
        std::string(R"({"user_id":7,"token":"t","role":2,"user_profile":)") + profile + "}"));
    EXPECT_EQ(user->userProfile(), std::nullopt);
    EXPECT_EQ(user->userId(), 7);
    EXPECT_EQ(user->userToken(), "t");
    EXPECT_EQ(user->role(), 2);
  }
}

TEST(MHLoginUserFromJson, MappedUserSurvivesTheStoredForm) {
  // The strict decoder throws when a login key is missing, so the round trip holds only if a
  // mapped user writes all of them, even one mapped from an empty object. The inputs cover a full
  // profile, no profile, an empty profile object and an empty answer.
  auto withoutProfile = parseJsonText(kLoginAnswer);
  withoutProfile.erase("user_profile");
  for (const auto& answer : {parseJsonText(kLoginAnswer), withoutProfile,
                             parseJsonText(R"({"user_profile":{}})"), nlohmann::json::object()}) {
    SCOPED_TRACE(answer.dump());
    const auto user = MHLoginUser::userFromJson(answer);
    expectSameUser(*MHLoginUser::fromJsonText(user->toJsonText()), *user);
  }
}

}  // namespace
}  // namespace dajo
