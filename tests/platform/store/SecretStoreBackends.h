/*
 * Fixtures that pair each secret store backend with what it needs to run, behind the same two
 * calls: settings() gives what opens the store, and unavailableReason() is empty when a test may
 * go ahead. The temporary folder and the private service are members, so they last exactly as long
 * as the fixture object.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/store/MemorySecretStore.h"
#include "platform/store/SecretStoreSettings.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform::test {

// One backend made ready for a test: the settings that open it, or why it cannot run here.
struct MemoryBackend {
  // The table belongs to the whole process, so items of an earlier test would otherwise still be
  // there.
  MemoryBackend() { MemorySecretStore::processTable()->items.clear(); }
  SecretStoreSettings settings() const {
    SecretStoreSettings settings;
    settings.backend = SecretStoreSettings::Backend::memory;
    return settings;
  }
  std::string unavailableReason() const { return {}; }
};

struct FileBackend {
  TemporaryDirectory folder;
  SecretStoreSettings settings() const {
    SecretStoreSettings settings;
    settings.backend = SecretStoreSettings::Backend::file;
    settings.directory = folder.path() / "keychain";
    return settings;
  }
  std::string unavailableReason() const { return {}; }
};

struct SecretServiceBackend {
  PrivateSecretService service;
  SecretStoreSettings settings() const {
    SecretStoreSettings settings;
    settings.backend = SecretStoreSettings::Backend::secretService;
    settings.service = "dajo-test";
    return settings;
  }
  std::string unavailableReason() const { return service.unavailableReason(); }
};

}  // namespace platform::test
