/*
 * Checks where SecretStore::open keeps items: in the Secret Service when one on the session bus
 * can store them, otherwise in private files under XDG_DATA_HOME, or wherever explicit settings
 * say. Each test first prepares the surroundings (bus address, keyring state, data folder) and
 * only then opens a store, because the choice depends on them. Items are then read back both
 * through open() and through the concrete stores, which shows the place they really went to. Two
 * tests also compare the log, since a fallback has to be reported.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/store/FileSecretStore.h"
#include "platform/store/MemorySecretStore.h"
#include "platform/store/SecretServiceStore.h"
#include "platform/store/SecretStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The automatic choice is made once per process; CTest runs each test in a process of its own.
SecretStoreSettings automaticSettings() {
  // Default settings name no backend, which leaves the choice to open().
  return SecretStoreSettings{};
}

TEST(SecretStoreTest, WithoutASessionBusItemsGoToTheUsersDataFolder) {
  test::TemporaryDirectory data;
  // The path lies in a fresh directory where nothing listens, so a connection to the bus fails.
  // The last argument, 1, replaces an address inherited from the desktop session.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (data.path() / "no-bus").string()).c_str(), 1);
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);

  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_device_uuid", "ABC"));
  // The item is a plain file named after its key, which is why the path can be spelled out here.
  EXPECT_TRUE(fs::is_regular_file(data.path() / "dajo" / "keychain" / "dajo_device_uuid"));
  EXPECT_EQ(SecretStore::open(automaticSettings())->getString("dajo_device_uuid"), "ABC");
}

TEST(SecretStoreTest, ASecretServiceOnTheSessionBusIsPreferred) {
  test::PrivateSecretService service;
  if (!service.unavailableReason().empty()) {
    return test::withoutSecretService(service.unavailableReason());
  }
  test::TemporaryDirectory data;
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);

  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_device_uuid", "ABC"));
  // The folder is not even created: nothing passed through the files on its way to the keyring.
  EXPECT_FALSE(fs::exists(data.path() / "dajo"));
  EXPECT_EQ(SecretServiceStore("dajo").getString("dajo_device_uuid"), "ABC");

  // What a session without a usable keyring left in private files is still found; its next
  // save moves it into the Secret Service, and a removal leaves it nowhere.
  FileSecretStore files(data.path() / "dajo" / "keychain");
  // Direct handles on both places, so that each can be filled and checked without the choice that
  // open() makes.
  SecretServiceStore keyring("dajo");
  ASSERT_TRUE(files.setString("dajo_current_user", "saved in files"));
  // The keyring has no such item yet, so the read has to fall through to the files.
  EXPECT_EQ(SecretStore::open(automaticSettings())->getString("dajo_current_user"),
            "saved in files");
  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_current_user", "new"));
  EXPECT_EQ(keyring.getString("dajo_current_user"), "new");
  // The file copy must go with the save; left behind, it could come back as the value once the
  // keyring lost its own.
  EXPECT_FALSE(files.getData("dajo_current_user"));
  // Now both places hold the key, with different values, so a removal that stopped at the first
  // one would be noticed.
  ASSERT_TRUE(files.setString("dajo_current_user", "stale"));
  EXPECT_TRUE(SecretStore::open(automaticSettings())->remove("dajo_current_user"));
  EXPECT_FALSE(keyring.getData("dajo_current_user"));
  EXPECT_FALSE(files.getData("dajo_current_user"));
}

TEST(SecretStoreTest, AnItemLeftInALockedKeyringIsNotReadAndItsCopyIsNeverSilentlyKept) {
  const testing_support::LogCapture log;
  test::PrivateSecretService service;
  if (!service.unavailableReason().empty()) {
    return test::withoutSecretService(service.unavailableReason());
  }
  test::TemporaryDirectory data;
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  ASSERT_TRUE(SecretServiceStore("dajo").setString("dajo_current_user", "in the keyring"));
  // The item has to be saved before this, as a locked collection takes no new ones.
  ASSERT_TRUE(test::PrivateSecretService::lockDefaultCollection());

  // A locked item is found without its secret; nothing is unlocked to read it.
  EXPECT_FALSE(SecretStore::open(automaticSettings())->getData("dajo_current_user"));
  // The save succeeds although the keyring still holds an older value under the same key.
  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_current_user", "in files"));
  // The file copy answers, not the locked item.
  EXPECT_EQ(SecretStore::open(automaticSettings())->getString("dajo_current_user"), "in files");
  // Clearing leaves locked items in place: the removal cannot be complete.
  EXPECT_FALSE(SecretStore::open(automaticSettings())->remove("dajo_current_user"));
  // The file copy went even though remove() returned false, and the locked item still cannot be
  // read, so there is no value from either place.
  EXPECT_FALSE(SecretStore::open(automaticSettings())->getData("dajo_current_user"));

  const auto lines = log.lines();
  // Five opens and their calls leave exactly two lines. The second is compared in full because it
  // names the key and warns that an old copy may remain.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].message,
            "secret store item \"dajo_current_user\" saved in private files, but an older copy "
            "may stay in the Secret Service, which could not remove it");
}

// A keyring state together with the reason expected in the log; the same text labels the parameter
// in test output.
struct UnusableKeyring {
  test::PrivateSecretService::Keyring keyring;
  const char* why;
};

// GoogleTest finds this by argument-dependent lookup and prints the reason instead of the bytes of
// the struct.
void PrintTo(const UnusableKeyring& keyring, std::ostream* out) {
  *out << keyring.why;
}

class SecretStoreUnusableKeyringTest : public ::testing::TestWithParam<UnusableKeyring> {};

// The two states a headless or remote session leaves gnome-keyring in: it answers on the bus but
// cannot store.
TEST_P(SecretStoreUnusableKeyringTest, ItemsGoToPrivateFilesAndOneLineSaysWhy) {
  const testing_support::LogCapture log;
  // The daemon itself starts in both states, so an unusable keyring is not an unavailable service
  // and the test goes on.
  test::PrivateSecretService service(GetParam().keyring);
  if (!service.unavailableReason().empty()) {
    return test::withoutSecretService(service.unavailableReason());
  }
  test::TemporaryDirectory data;
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const fs::path folder = data.path() / "dajo" / "keychain";

  ASSERT_TRUE(SecretStore::open(automaticSettings())->setString("dajo_device_uuid", "ABC"));
  EXPECT_EQ(SecretStore::open(automaticSettings())->getString("dajo_device_uuid"), "ABC");
  // Read through a file store of its own, which shows that the value is in this folder and not in
  // some other place open() could reach.
  EXPECT_EQ(FileSecretStore(folder).getString("dajo_device_uuid"), "ABC");
  EXPECT_FALSE(SecretStore::open(automaticSettings())->getData("never-stored"));
  EXPECT_TRUE(SecretStore::open(automaticSettings())->remove("dajo_device_uuid"));
  EXPECT_FALSE(SecretStore::open(automaticSettings())->getData("dajo_device_uuid"));

  const auto lines = log.lines();
  // Five opens, one line: the reason is given once, not at each open.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, std::string("the Secret Service cannot store items: ") +
                                  GetParam().why + "; keeping them in private files in " +
                                  folder.string());
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, SecretStoreUnusableKeyringTest,
    ::testing::Values(UnusableKeyring{test::PrivateSecretService::Keyring::withoutDefaultCollection,
                                      "it has no default collection"},
                      UnusableKeyring{
                          test::PrivateSecretService::Keyring::locked,
                          "its default collection is locked and could not be unlocked"}),
    [](const auto& info) {
      // A test name may hold only letters, digits and underscores, so the reason with its spaces
      // cannot serve as one.
      return info.param.keyring == test::PrivateSecretService::Keyring::locked
                 ? "Locked"
                 : "WithoutDefaultCollection";
    });

TEST(SecretStoreTest, SettingsChooseTheBackend) {
  // Without this, a "k" left in the process-wide table would make the last check fail.
  MemorySecretStore::processTable()->items.clear();
  test::TemporaryDirectory data;
  SecretStoreSettings settings;
  settings.backend = SecretStoreSettings::Backend::file;
  settings.directory = data.path() / "chosen";
  SecretStore::setSettings(settings);
  // Without an argument, open() follows the settings last given to setSettings.
  ASSERT_TRUE(SecretStore::open()->setString("k", "v"));
  EXPECT_TRUE(fs::is_regular_file(data.path() / "chosen" / "k"));

  settings.backend = SecretStoreSettings::Backend::memory;
  SecretStore::setSettings(settings);
  // The file with "k" still exists, so finding nothing shows that the new settings took effect and
  // that the memory store does not look in the folder.
  EXPECT_FALSE(SecretStore::open()->getData("k"));
}

}  // namespace
}  // namespace platform
