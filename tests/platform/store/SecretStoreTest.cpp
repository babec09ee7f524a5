#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/store/MemorySecretStore.h"
#include "platform/store/SecretServiceStore.h"
#include "platform/store/SecretStore.h"
#include "tests/platform/store/PrivateSecretService.h"
#include "tests/platform/store/TemporaryDirectory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The automatic choice is made once per process; CTest runs each test in a process of its own.
SecretStoreSettings automaticSettings() {
  return SecretStoreSettings{};
}

TEST(SecretStoreTest, WithoutASessionBusItemsGoToTheUsersDataFolder) {
  test::TemporaryDirectory data;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (data.path() / "no-bus").string()).c_str(), 1);
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);

  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_device_uuid", "ABC"));
  EXPECT_TRUE(fs::is_regular_file(data.path() / "dajo" / "keychain" / "dajo_device_uuid"));
  EXPECT_EQ(SecretStore::open(automaticSettings())->getString("dajo_device_uuid"), "ABC");
}

TEST(SecretStoreTest, ASecretServiceOnTheSessionBusIsPreferred) {
  test::PrivateSecretService service;
  if (!service.unavailableReason().empty()) {
    GTEST_SKIP() << service.unavailableReason();
  }
  test::TemporaryDirectory data;
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);

  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_device_uuid", "ABC"));
  EXPECT_FALSE(fs::exists(data.path() / "dajo"));
  EXPECT_EQ(SecretServiceStore("dajo").getString("dajo_device_uuid"), "ABC");
}

TEST(SecretStoreTest, SettingsChooseTheBackend) {
  MemorySecretStore::processTable()->items.clear();
  test::TemporaryDirectory data;
  SecretStoreSettings settings;
  settings.backend = SecretStoreSettings::Backend::file;
  settings.directory = data.path() / "chosen";
  SecretStore::setSettings(settings);
  ASSERT_TRUE(SecretStore::open()->setString("k", "v"));
  EXPECT_TRUE(fs::is_regular_file(data.path() / "chosen" / "k"));

  settings.backend = SecretStoreSettings::Backend::memory;
  SecretStore::setSettings(settings);
  EXPECT_FALSE(SecretStore::open()->getData("k"));
}

}  // namespace
}  // namespace platform
