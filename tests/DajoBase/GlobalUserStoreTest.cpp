/*
 * Runs one set of save, read and delete cases against the memory, file and Secret Service
 * backends, so that Global behaves alike on all three. SetUp makes the backend, points SecretStore
 * at it and clears the current user. The tests then go through Global and open the store directly
 * where they need to plant an item or see what is really there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"
#include "tests/DajoBase/Models/ExpectSameUser.h"
#include "tests/platform/store/SecretStoreBackends.h"
#include "tests/support/LogCapture.h"

namespace dajo {
namespace {

// Fills the nested follow and profile objects as well. The two phone numbers differ, so mixing
// them up would show, the birthday ends in 123 milliseconds to reveal rounding to seconds, and the
// location is not ASCII.
constexpr const char* kLoginAnswer = R"({
  "user_id": 42, "name": "Wang", "nick_name": "wang", "avatar": "https://example.com/a.png",
  "phone": "13800000000", "token": "tok-42", "token_expiretime": 3600,
  "date_join": 1600000000000, "date_lastlogin": 1700000000000, "is_active": 1,
  "email": "w@example.com", "type": 2, "role": 3,
  "follow": {"from_user_id": 1, "to_user_id": 2, "following": true, "followed": false},
  "user_profile": {
    "bio": "hi", "birthday": 631152000123, "weight": 60.5, "height": 172, "location": "北京",
    "gender": 2, "lat": 39.9, "lon": 116.4, "tags": "简约控", "point": 8, "first_name": "F",
    "last_name": "L", "phone": "13900000000", "last_checkin_time": 5, "cont_days": 6, "rank": 7,
    "charm": 9, "fans_num": 10, "focus_num": 11, "invited_num": 12
  }
})";

using test::expectSameUser;

std::shared_ptr<MHLoginUser> loginAnswerUser() {
  return MHLoginUser::userFromJson(nlohmann::json::parse(kLoginAnswer));
}

// The same save and read cases on every backend of the secret store.
template <class Backend>
class GlobalUserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<Backend>();
    // Leaves before the settings are applied, so SecretStore is never pointed at a backend that
    // reported itself unavailable.
    if (const auto reason = backend_->unavailableReason(); !reason.empty()) {
      return platform::test::withoutSecretService(reason);
    }
    platform::SecretStore::setSettings(backend_->settings());
    Global::currentUser() = nullptr;
  }

 private:
  // Held until the fixture is destroyed, so the backend outlives the store calls made by the test
  // body.
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<platform::test::MemoryBackend, platform::test::FileBackend,
                                  platform::test::SecretServiceBackend>;
// Each TYPED_TEST below is run once per backend, so the five of them give fifteen tests.
TYPED_TEST_SUITE(GlobalUserStoreTest, Backends);

TYPED_TEST(GlobalUserStoreTest, SavedLoginUserReadsBackWithEveryField) {
  const auto saved = loginAnswerUser();
  ASSERT_TRUE(Global::saveUser(saved));
  EXPECT_EQ(Global::currentUser(), saved);

  // Without the current user in memory, the one that is current afterwards must have come from
  // readUser.
  Global::currentUser() = nullptr;
  const auto read = Global::readUser();
  ASSERT_TRUE(read);
  // Compares pointers: the read makes a new object, which then becomes the current user, while
  // saveUser above kept the very object it was given.
  EXPECT_NE(read, saved);
  EXPECT_EQ(Global::currentUser(), read);
  expectSameUser(*read, *saved);
  EXPECT_TRUE(Global::isLogined());
}

TYPED_TEST(GlobalUserStoreTest, NothingStoredLeavesTheCurrentUserAsItIs) {
  const auto current = loginAnswerUser();
  Global::currentUser() = current;
  // A missing item is no error and leaves the current user alone, whereas an item that cannot be
  // decoded clears it, as the damaged JSON test below shows.
  EXPECT_EQ(Global::readUser(), nullptr);
  EXPECT_EQ(Global::currentUser(), current);
}

TYPED_TEST(GlobalUserStoreTest, SavingNoUserRemovesTheStoredOne) {
  ASSERT_TRUE(Global::saveUser(loginAnswerUser()));
  EXPECT_TRUE(Global::saveUser(nullptr));
  EXPECT_EQ(Global::currentUser(), nullptr);
  EXPECT_FALSE(platform::SecretStore::open()->getData(Global::kCurrentUserKey));
  EXPECT_EQ(Global::readUser(), nullptr);
  // Deleting when nothing is stored also counts as success, so signing out twice is allowed.
  EXPECT_TRUE(Global::saveUser(nullptr));
}

TYPED_TEST(GlobalUserStoreTest, StoredBytesThatAreNotJsonAreLoggedAndClearTheCurrentUser) {
  ASSERT_TRUE(platform::SecretStore::open()->setString(Global::kCurrentUserKey, "not json {"));
  Global::currentUser() = loginAnswerUser();
  // Attached after the damaged item is planted, so the single line expected below comes from
  // readUser.
  testing_support::LogCapture log(dajolog());

  EXPECT_EQ(Global::readUser(), nullptr);
  EXPECT_EQ(Global::currentUser(), nullptr);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_FALSE(lines[0].message.empty());
  EXPECT_EQ(lines[0].function, "readUser");
  EXPECT_EQ(lines[0].file, "DajoBase/Global+User.cpp");
  // The damaged item stays until the next save.
  EXPECT_TRUE(platform::SecretStore::open()->getData(Global::kCurrentUserKey));
}

TYPED_TEST(GlobalUserStoreTest, DeviceIdentifierIsMadeOnceAndKept) {
  const std::string first = Global::saveUUIDToKeyChain();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Global::saveUUIDToKeyChain(), first);
  // Reads the item directly, to show that the identifier was stored under its key and not just
  // remembered by the process.
  EXPECT_EQ(platform::SecretStore::open()->getString(Global::kDeviceUuidKey), first);
}

}  // namespace
}  // namespace dajo
