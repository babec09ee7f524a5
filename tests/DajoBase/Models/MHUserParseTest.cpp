/*
 * Checks the parser that turns loose JSON into users and answers unusable input with an absent
 * result instead of an error. For a single user, a text of the wrong kind is merely dropped, but a
 * bad user id or an incomplete follow object refuses the whole user. The list form keeps the
 * elements that make a user and leaves out the others.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DajoBase/Models/MHUserParse.h"
#include "DajoBase/internal/JsonText.h"

namespace dajo {
namespace {

TEST(MHUserParse, ReadsTheUserAndItsFollowButNeverThePhone) {
  const auto user = MHUserParse::parseUserInfo(parseJsonText(
      R"({"user_id":7,"name":"n","nick_name":"k","avatar":"a","phone":"p",
          "follow":{"from_user_id":7,"to_user_id":9,"following":false,"followed":true}})"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userId(), 7);
  EXPECT_EQ(user->userName(), "n");
  EXPECT_EQ(user->nickName(), "k");
  EXPECT_EQ(user->avatarUrl(), "a");
  // The input does contain "phone":"p", so the absent value shows that the key is passed over.
  EXPECT_EQ(user->userPhone(), std::nullopt);
  ASSERT_TRUE(user->follow());
  EXPECT_EQ(user->follow()->fromUserId(), 7);
  EXPECT_EQ(user->follow()->toUserId(), 9);
  EXPECT_FALSE(user->follow()->following());
  EXPECT_TRUE(user->follow()->followed());
}

TEST(MHUserParse, TextsOfOtherKindsAreAbsentAndAFollowThatIsNoObjectIsIgnored) {
  // Each fragment brings its own leading comma, so the empty one stands for a missing key.
  for (const char* follow : {"", R"(,"follow":null)", R"(,"follow":"x")", R"(,"follow":[])"}) {
    SCOPED_TRACE(follow);
    const auto user = MHUserParse::parseUserInfo(parseJsonText(
        std::string(R"({"user_id":7,"name":5,"nick_name":null,"avatar":"a")") + follow + "}"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId(), 7);
    EXPECT_EQ(user->userName(), std::nullopt);
    EXPECT_EQ(user->nickName(), std::nullopt);
    EXPECT_EQ(user->avatarUrl(), "a");
    EXPECT_EQ(user->follow(), nullptr);
  }
}

TEST(MHUserParse, InputThatMakesNoUserGivesNone) {
  EXPECT_EQ(MHUserParse::parseUserInfo(std::nullopt), nullptr);
  // A follow that is an object must be complete and well typed: {} and a missing "followed" both
  // refuse the user, and so do 1 and 0 in place of booleans. A follow that is no object at all is
  // only ignored.
  for (const char* json : {
           "{}",
           R"({"user_id":"12"})",
           R"({"user_id":1.5})",
           R"({"user_id":1,"follow":{}})",
           R"({"user_id":1,"follow":{"from_user_id":1,"to_user_id":2,"following":true}})",
           R"({"user_id":1,"follow":{"from_user_id":1,"to_user_id":2,"following":1,"followed":0}})",
           "[]",
           "5",
       }) {
    SCOPED_TRACE(json);
    EXPECT_EQ(MHUserParse::parseUserInfo(parseJsonText(json)), nullptr);
  }
}

TEST(MHUserParse, ListKeepsTheUsersInOrderAndSkipsTheRest) {
  // No list and an empty list stay distinct: the first gives nothing, the second an empty vector.
  EXPECT_EQ(MHUserParse::parseUserList(std::nullopt), std::nullopt);
  const auto empty = MHUserParse::parseUserList(std::vector<nlohmann::json>{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The second element has no id and the third is JSON null. Positions close up, so the fourth
  // input becomes result 1.
  const auto users = MHUserParse::parseUserList(std::vector<nlohmann::json>{
      parseJsonText(R"({"user_id":1})"), parseJsonText(R"({"name":"no id"})"), nullptr,
      parseJsonText(R"({"user_id":3})")});
  ASSERT_TRUE(users);
  ASSERT_EQ(users->size(), 2U);
  EXPECT_EQ((*users)[0]->userId(), 1);
  EXPECT_EQ((*users)[1]->userId(), 3);
}

}  // namespace
}  // namespace dajo
