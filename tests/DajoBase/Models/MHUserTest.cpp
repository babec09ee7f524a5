/*
 * Pins the strict keyed coding of MHUser and of the Test record derived from it. One text,
 * kFullUser, serves both directions: a user filled through its setters must encode to it, and
 * decoding it must give the same fields back. Bad documents must throw a DecodingError that names
 * the failing key by its path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DajoBase/Models/MHUser.h"
#include "DajoBase/Models/Test.h"
#include "DajoBase/internal/JsonText.h"
#include "tests/DajoBase/Models/DecodingFailure.h"

namespace dajo {
namespace {

using Kind = DecodingError::Kind;

constexpr const char* kFullUser =
    R"({"user_id":7,"name":"n","nick_name":"k","avatar":"a",)"
    R"("follow":{"from_user_id":7,"to_user_id":9,"following":true,"followed":false},"phone":"p"})";

TEST(MHUser, WritesOnlyPresentKeysInKeyOrder) {
  MHUser user;
  user.setUserId(5);
  EXPECT_EQ(user.toJsonText(), R"({"user_id":5})");

  // The setters run in a different order from the keys, with the phone before the name, so the
  // expected text shows that the order comes from the encoder.
  user.setUserId(7);
  user.setUserPhone("p");
  user.setUserName("n");
  user.setNickName("k");
  user.setAvatarUrl("a");
  auto follow = std::make_shared<MHUserFollow>();
  follow->setFromUserId(7);
  follow->setToUserId(9);
  // The followed flag is never set here, yet kFullUser expects false, which pins its default as
  // well.
  follow->setFollowing(true);
  user.setFollow(follow);
  EXPECT_EQ(user.toJsonText(), kFullUser);
}

TEST(MHUser, DecodesEveryField) {
  const auto user = MHUser::fromJson(parseJsonText(kFullUser));
  EXPECT_EQ(user->userId(), 7);
  EXPECT_EQ(user->userName(), "n");
  EXPECT_EQ(user->nickName(), "k");
  EXPECT_EQ(user->avatarUrl(), "a");
  EXPECT_EQ(user->userPhone(), "p");
  ASSERT_TRUE(user->follow());
  EXPECT_EQ(user->follow()->fromUserId(), 7);
  EXPECT_EQ(user->follow()->toUserId(), 9);
  EXPECT_TRUE(user->follow()->following());
  EXPECT_FALSE(user->follow()->followed());
}

TEST(MHUser, MissingOrNullOptionalKeysAreAbsent) {
  // The name and follow are null while the other optional keys are missing; both forms must decode
  // alike. The required "user_id" gets no such leniency.
  const auto user = MHUser::fromJson(parseJsonText(R"({"user_id":1,"name":null,"follow":null})"));
  EXPECT_EQ(user->userName(), std::nullopt);
  EXPECT_EQ(user->nickName(), std::nullopt);
  EXPECT_EQ(user->avatarUrl(), std::nullopt);
  EXPECT_EQ(user->userPhone(), std::nullopt);
  EXPECT_EQ(user->follow(), nullptr);
}

TEST(MHUser, RejectsBadDocumentsNamingTheKey) {
  struct Case {
    const char* json;
    Kind kind;
    const char* path;
  };
  // A fault inside the follow object fails the whole user, and its path joins both keys with a
  // dot. 12.9 is refused, not truncated. With [1] the root itself is wrong, so the path is empty.
  const std::vector<Case> cases = {
      {"{}", Kind::keyNotFound, "user_id"},
      {R"({"user_id":null})", Kind::valueNotFound, "user_id"},
      {R"({"user_id":"12"})", Kind::typeMismatch, "user_id"},
      {R"({"user_id":12.9})", Kind::typeMismatch, "user_id"},
      {R"({"user_id":1,"name":5})", Kind::typeMismatch, "name"},
      {R"({"user_id":1,"phone":true})", Kind::typeMismatch, "phone"},
      {R"({"user_id":1,"follow":"x"})", Kind::typeMismatch, "follow"},
      {R"({"user_id":1,"follow":{"from_user_id":1,"to_user_id":2,"following":true}})",
       Kind::keyNotFound, "follow.followed"},
      {R"({"user_id":1,"follow":{"from_user_id":1,"to_user_id":2,"following":1,"followed":false}})",
       Kind::typeMismatch, "follow.following"},
      {"[1]", Kind::typeMismatch, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto failure = decodingFailure([&] { MHUser::fromJson(parseJsonText(c.json)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), c.kind);
    EXPECT_EQ(failure->codingPath(), c.path);
    // An empty path leaves no key to look for in the message. Otherwise the full path must appear
    // in double quotes, for example "follow.followed".
    if (*c.path != '\0') {
      EXPECT_NE(std::string(failure->what()).find(std::string("\"") + c.path + "\""),
                std::string::npos)
          << failure->what();
    }
  }
}

// Inside a test body `Test` names the test fixture, so the record is spelled out.
TEST(TestRecord, CodesExactlyAsAUserAndDecodesAsZero) {
  dajo::Test record;
  // The value is set to 5 but must not show up in the encoded text, which holds the user's keys
  // only.
  record.setA(5);
  record.setUserId(7);
  record.setUserName("n");
  const MHUser& base = record;
  EXPECT_EQ(base.toJsonText(), R"({"user_id":7,"name":"n"})");

  // Here "a" is present in the JSON and still reads as 0, so the value is lost in both directions.
  const auto decoded = dajo::Test::fromJson(parseJsonText(R"({"user_id":7,"a":5})"));
  EXPECT_EQ(decoded->a(), 0);
  EXPECT_EQ(decoded->userId(), 7);
  // The user's own rule still applies to the record: without "user_id" decoding fails.
  EXPECT_TRUE(decodingFailure([] { dajo::Test::fromJson(parseJsonText(R"({"a":5})")); }));
}

}  // namespace
}  // namespace dajo
