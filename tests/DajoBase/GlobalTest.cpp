/*
 * Checks the process-wide state behind Global: the current user, the device identifier, the server
 * addresses and the platform settings. The fixture gives each test a memory store and no current
 * user, and useBrokenStore swaps in one that cannot be written, to reach the failure paths. The
 * other Global values are not reset between tests, so those that expect untouched defaults depend
 * on running before the tests that set them, or on those tests cleaning up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"
#include "tests/platform/store/SecretStoreBackends.h"
#include "tests/support/LogCapture.h"

namespace dajo {
namespace {

// Contains the word that NoLogLineCarriesATokenOrKey searches for in the log, so a leak of this
// value is noticed.
constexpr const char* kSecretToken = "SECRET-TOKEN-5f1c";

// The token is optional so that a user without one can be told apart from a user whose token is
// empty.
std::shared_ptr<MHLoginUser> userWith(std::int64_t userId, std::optional<std::string> token) {
  auto user = std::make_shared<MHLoginUser>();
  user->setUserId(userId);
  user->setUserToken(std::move(token));
  user->setEmail("u@example.com");
  return user;
}

class GlobalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SecretStore::setSettings(memory_.settings());
    Global::currentUser() = nullptr;
  }

  // A store whose folder is a regular file, so every write and delete fails.
  void useBrokenStore() {
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // store is pointed at it.
    std::ofstream(folder_.path() / "file") << "x";
    platform::SecretStoreSettings settings;
    settings.backend = platform::SecretStoreSettings::Backend::file;
    settings.directory = folder_.path() / "file";
    platform::SecretStore::setSettings(settings);
  }

 private:
  platform::test::MemoryBackend memory_;
  platform::test::TemporaryDirectory folder_;
};

TEST_F(GlobalTest, IsLoginedNeedsAUserIdAndANonEmptyToken) {
  EXPECT_FALSE(Global::isLogined());
  struct Case {
    std::int64_t userId = 0;
    std::optional<std::string> token;
    bool logined = false;
  };
  // The ids -3, 0 and 1 mark the boundary: with the same token, only the positive one counts as
  // logged in.
  const Case cases[] = {
      {0, "tok", false}, {5, "", false},     {5, std::nullopt, false},
      {5, "x", true},    {-3, "tok", false}, {1, "tok", true},
  };
  for (const auto& c : cases) {
    Global::currentUser() = userWith(c.userId, c.token);
    EXPECT_EQ(Global::isLogined(), c.logined) << c.userId << " " << c.token.value_or("<absent>");
  }
}

TEST_F(GlobalTest, StoreFailuresAreLoggedAndTheNewUserStaysCurrent) {
  useBrokenStore();
  testing_support::LogCapture log(dajolog());
  const auto user = userWith(5, kSecretToken);

  EXPECT_FALSE(Global::saveUser(user));
  // The user becomes current although nothing was stored, so only the return value tells the
  // caller that the save failed.
  EXPECT_EQ(Global::currentUser(), user);
  EXPECT_FALSE(Global::saveUser(nullptr));  // the failed deletion is returned, not logged
  EXPECT_EQ(Global::currentUser(), nullptr);

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "saveuser keychain.set error ");
  EXPECT_EQ(lines[0].file, "DajoBase/Global+User.cpp");
  EXPECT_EQ(lines[0].function, "saveUser");
}

TEST_F(GlobalTest, UserThatCannotBeEncodedIsLoggedAndNotStored) {
  testing_support::LogCapture log(dajolog());
  const auto user = userWith(5, kSecretToken);
  // The bytes FF and FE cannot occur in UTF-8, which makes the JSON encoding fail before the store
  // is reached.
  user->setUserName("\xFF\xFE");

  EXPECT_FALSE(Global::saveUser(user));
  EXPECT_EQ(Global::currentUser(), user);
  EXPECT_FALSE(platform::SecretStore::open()->getData(Global::kCurrentUserKey));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "saveuser encode error ");
}

TEST_F(GlobalTest, NoLogLineCarriesATokenOrKey) {
  Global::apiAesKey() = "SECRET-AES-KEY";
  Global::apnsDeviceToken() = "SECRET-APNS";
  const std::string token = kSecretToken;
  // The items are, in order, a string cut off before its closing quote, a wrong type for the
  // expiry time, the token in place of the id, an unquoted token, an array instead of an object,
  // and bare text. The token is in each of them, so an error message quoting its input would show
  // up.
  const std::string damaged[] = {
      R"({"user_id":5,"token":")" + token,
      R"({"user_id":5,"token":")" + token + R"(","token_expiretime":"x"})",
      R"({"user_id":")" + token + R"("})",
      R"({"user_id":5,"token":)" + token + "}",
      R"(["SECRET-TOKEN-5f1c"])",
      "SECRET-TOKEN-5f1c",
  };
  testing_support::LogCapture log(dajolog());
  for (const auto& text : damaged) {
    ASSERT_TRUE(platform::SecretStore::open()->setString(Global::kCurrentUserKey, text));
    EXPECT_EQ(Global::readUser(), nullptr) << text;
  }
  auto unencodable = userWith(5, kSecretToken);
  // C0 is never valid in UTF-8, so this save fails while encoding, whereas the next one fails in
  // the store.
  unencodable->setNickName("\xC0");
  Global::saveUser(unencodable);
  useBrokenStore();
  Global::saveUser(userWith(5, kSecretToken));

  const auto lines = log.lines();
  // Six damaged items, one failed encoding and one failed write make eight lines. The exact count
  // shows that each failure was logged, so the search below does not pass for lack of lines.
  EXPECT_EQ(lines.size(), std::size(damaged) + 2);
  for (const auto& line : lines) {
    EXPECT_EQ(line.message.find("SECRET"), std::string::npos) << line.message;
  }
  // NoSettingHasABuiltInValue expects both of these to be absent and runs later in the same
  // process.
  Global::apiAesKey().reset();
  Global::apnsDeviceToken().reset();
}

TEST_F(GlobalTest, StoredEmptyDeviceIdentifierCountsAsPresent) {
  ASSERT_TRUE(platform::SecretStore::open()->setString(Global::kDeviceUuidKey, ""));
  EXPECT_EQ(Global::saveUUIDToKeyChain(), "");
}

TEST_F(GlobalTest, DeviceIdentifierIsReturnedEvenWhenItCannotBeStored) {
  useBrokenStore();
  const std::string first = Global::saveUUIDToKeyChain();
  EXPECT_EQ(first.size(), 32u);
  // Nothing could be kept from the first call, so the second one makes a new identifier.
  EXPECT_NE(Global::saveUUIDToKeyChain(), first);
}

TEST_F(GlobalTest, RandomUUIDsAreNewUpperCaseHexWithoutHyphens) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = Global::randomUUID();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    // Twelve digits, the groups of 8 and 4, come before the version digit, which puts it at index
    // 12.
    EXPECT_EQ(id[12], '4') << id;  // a random (version 4) identifier
    seen.insert(id);
  }
  // A set drops duplicates, so 64 entries mean that no identifier was repeated.
  EXPECT_EQ(seen.size(), 64u);
}

TEST_F(GlobalTest, ServerAddresses) {
  EXPECT_EQ(Global::baseUrl(), "");
  EXPECT_EQ(Global::baseApiUrl(), "");
  EXPECT_EQ(Global::mallUrl(), "");
  Global::setUrl("");
  EXPECT_EQ(Global::baseApiUrl(), "/v1");
  Global::setUrl("https://api.example.com/");
  EXPECT_EQ(Global::baseUrl(), "https://api.example.com/");
  // The suffix is appended as it is, so an address ending in a slash yields two in a row.
  EXPECT_EQ(Global::baseApiUrl(), "https://api.example.com//v1");
  EXPECT_EQ(Global::mallUrl(), "");
  Global::setMallUrl("https://mall.example.com");
  EXPECT_EQ(Global::mallUrl(), "https://mall.example.com");
}

TEST_F(GlobalTest, NoSettingHasABuiltInValue) {
  // The accessors return references to the stored values, so their addresses can be gathered and
  // checked in one loop.
  for (const auto* setting : {&Global::umSocialAppkey(), &Global::umAnalyticAppkey(),
                              &Global::apiAesKey(), &Global::apiAesIV(), &Global::rongcloudAPPKey(),
                              &Global::jmessageAPPKey(), &Global::jmessageChannel(),
                              &Global::jmessageRegistrationID(), &Global::apnsDeviceToken()}) {
    EXPECT_FALSE(*setting);
  }
  EXPECT_FALSE(Global::jmessageApsForProduction());
  for (const auto* address : {&Global::userAgreementUrl(), &Global::companyInfoUrl(),
                              &Global::lelinkGuideUrl(), &Global::sharePublicUrl()}) {
    EXPECT_EQ(*address, "");
  }
  EXPECT_FALSE(Global::openURLHandler());
  // Holds only while no platform has been configured. PlatformConfigsKeepTheLastOneSetPerPlatform
  // leaves two entries behind and is declared after this test.
  EXPECT_TRUE(Global::configs().empty());
}

TEST_F(GlobalTest, PlatformConfigsKeepTheLastOneSetPerPlatform) {
  EXPECT_EQ(Global::getPlatformConfig(Platform::QQ), nullptr);
  Global::setPlatformConfig(Platform::QQ, "k1", "s1", std::nullopt);
  // Replaces the whole QQ entry, so three calls leave two configurations, and key, secret and
  // redirect address all come from this call.
  Global::setPlatformConfig(Platform::QQ, "k2", "s2", "https://cb.example.com");
  Global::setPlatformConfig(Platform::Sms, "k3", "s3", std::nullopt);

  const auto qq = Global::getPlatformConfig(Platform::QQ);
  ASSERT_TRUE(qq);
  EXPECT_EQ(qq->platform, Platform::QQ);
  EXPECT_EQ(qq->appKey, "k2");
  EXPECT_EQ(qq->appSecret, "s2");
  EXPECT_EQ(qq->redirectURL, "https://cb.example.com");
  EXPECT_EQ(Global::configs().size(), 2u);
  EXPECT_EQ(Global::getPlatformConfig(Platform::Sms)->redirectURL, std::nullopt);
  EXPECT_EQ(Global::getPlatformConfig(Platform::Email), nullptr);
}

TEST(PlatformTest, RawValuesOutsideTheTableAreAbsent) {
  const std::set<std::int64_t> cases = {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31};
  // The range passes both ends of the table and covers its gaps, 9 to 19 and 22 to 29, so a code
  // accepted by mistake there is caught.
  for (std::int64_t code = -2; code <= 40; ++code) {
    const auto platform = fromRawValue<Platform>(code);
    EXPECT_EQ(platform.has_value(), cases.contains(code)) << code;
    if (platform) {
      EXPECT_EQ(rawValue(*platform), code);
    }
  }
}

}  // namespace
}  // namespace dajo
