#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TemporaryDirectory.h"

namespace dajo {
namespace {

using Keyring = platform::test::PrivateSecretService::Keyring;

struct UnusableKeyring {
  Keyring keyring;
  const char* name;
};

void PrintTo(const UnusableKeyring& keyring, std::ostream* out) {
  *out << keyring.name;
}

class GlobalUnusableKeyringTest : public ::testing::TestWithParam<UnusableKeyring> {};

// A headless or remote session leaves the keyring answering but unable to store; the signed-in
// user and the device identifier must be kept all the same, through the default store.
TEST_P(GlobalUnusableKeyringTest, TheUserAndTheDeviceIdentifierAreKept) {
  const testing_support::LogCapture log(dajolog());
  platform::test::PrivateSecretService service(GetParam().keyring);
  if (!service.unavailableReason().empty()) {
    return platform::test::withoutSecretService(service.unavailableReason());
  }
  platform::test::TemporaryDirectory data;
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  platform::SecretStore::setSettings({});

  auto user = std::make_shared<MHLoginUser>();
  user->setUserId(42);
  user->setUserToken("tok-42");
  user->setEmail("w@example.com");
  EXPECT_TRUE(Global::saveUser(user));
  Global::currentUser() = nullptr;
  const auto read = Global::readUser();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->userId(), 42);
  EXPECT_TRUE(Global::isLogined());

  const std::string identifier = Global::saveUUIDToKeyChain();
  EXPECT_EQ(Global::saveUUIDToKeyChain(), identifier);

  // The one line is the store's own, saying why it keeps items in files.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message.rfind("the Secret Service cannot store items: ", 0), 0u)
      << lines[0].message;
}

INSTANTIATE_TEST_SUITE_P(Keyrings, GlobalUnusableKeyringTest,
                         ::testing::Values(UnusableKeyring{Keyring::withoutDefaultCollection,
                                                           "WithoutDefaultCollection"},
                                           UnusableKeyring{Keyring::locked, "Locked"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dajo
