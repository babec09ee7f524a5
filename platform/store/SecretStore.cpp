/*
 * Checks every key before handing it to a backend's item methods, and chooses that backend when a
 * store is opened. Text items travel through the data methods as plain bytes. Opening without
 * arguments works on a copy of the process-wide settings, so a later change reaches only stores
 * opened after it. The automatic choice also rests on a readiness answer kept for the life of the
 * process.
 */
#include "platform/store/SecretStore.h"

#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/foundation/FailureLog.h"
#include "platform/store/FallbackSecretStore.h"
#include "platform/store/FileSecretStore.h"
#include "platform/store/MemorySecretStore.h"
#include "platform/store/SecretServiceStore.h"

namespace platform {

namespace {

// Takes the sequence length from the lead byte, then gathers six bits from each following byte.
// For E2 82 AC the lead gives 2, the next byte makes 0x82 and the last 0x20AC. Empty text passes.
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms of ASCII, so starting at C2 leaves two-byte
    // sequences needing no overlong check below.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte sits at i + extra, so a cut-off sequence stops here and the loop
    // never reads past the end.
    if (i + extra >= text.size()) {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // The lead ranges still let some bad values through: E0 80 80 decodes to 0, which is overlong,
    // and F4 90 80 80 to 0x110000, past the last code point.
    const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::mutex& settingsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a bare reference, so callers must hold settingsMutex() for as long as they use it.
SecretStoreSettings& currentSettings() {
  static SecretStoreSettings settings;
  return settings;
}

// An empty result means no folder could be found; a file store given it reads nothing and fails
// its saves.
std::filesystem::path fileDirectory(const SecretStoreSettings& settings) {
  if (!settings.directory.empty()) {
    return settings.directory;
  }
  return FileSecretStore::defaultDirectory(settings.service).value_or("");
}

// What the session's Secret Service can do, asked once per process: the answer is not expected
// to change while the app runs. A service that answers but cannot store is said once.
SecretServiceStore::Readiness sessionReadiness(const std::filesystem::path& directory) {
  using Readiness = SecretServiceStore::Readiness;
  // The initializer runs once even when several threads open stores together; the others wait,
  // including while a password prompt is up. The log line names the first caller's directory.
  static const Readiness readiness = [&] {
    const Readiness found = SecretServiceStore::readiness();
    if (found == Readiness::noDefaultCollection || found == Readiness::locked) {
      const std::string why = found == Readiness::noDefaultCollection
                                  ? "it has no default collection"
                                  : "its default collection is locked and could not be unlocked";
      const std::string where = directory.empty()
                                    ? "; there is no home folder for private files"
                                    : "; keeping them in private files in " + directory.string();
      logFailure("the Secret Service cannot store items: " + why + where);
    }
    return found;
  }();
  return readiness;
}

// The Secret Service when it can store, else private files; items left in the other place by
// an earlier choice are still read (and moved on their next save).
std::unique_ptr<SecretStore> openAutomatically(const SecretStoreSettings& settings) {
  using Readiness = SecretServiceStore::Readiness;
  auto directory = fileDirectory(settings);
  switch (sessionReadiness(directory)) {
    case Readiness::ready:
      if (directory.empty()) {
        return std::make_unique<SecretServiceStore>(settings.service);
      }
      return std::make_unique<FallbackSecretStore>(
          std::make_unique<SecretServiceStore>(settings.service), "the Secret Service",
          std::make_unique<FileSecretStore>(std::move(directory)), "private files");
    case Readiness::noDefaultCollection:
    case Readiness::locked:
      // What is still readable there is read without a prompt: a keyring the user left locked
      // is not to ask for its password at every read.
      return std::make_unique<FallbackSecretStore>(
          std::make_unique<FileSecretStore>(std::move(directory)), "private files",
          std::make_unique<SecretServiceStore>(settings.service,
                                               SecretServiceStore::Unlocking::never),
          "the Secret Service");
    case Readiness::notAnswering:
      break;
  }
  return std::make_unique<FileSecretStore>(std::move(directory));
}

}  // namespace

// The limit counts bytes, not characters: 27 three-byte characters make 81 and are refused. NUL
// needs its own test because isUtf8 accepts it, while backends pass the key on as a C string,
// which would end there.
bool SecretStore::isValidKey(const std::string& key) {
  return !key.empty() && key.size() <= kMaxKeyBytes && key.find('\0') == std::string::npos &&
         isUtf8(key);
}

std::optional<ByteData> SecretStore::getData(const std::string& key) {
  return isValidKey(key) ? readItem(key) : std::nullopt;
}

bool SecretStore::setData(const std::string& key, const ByteData& value) {
  return isValidKey(key) && writeItem(key, value);
}

bool SecretStore::remove(const std::string& key) {
  return isValidKey(key) && removeItem(key);
}

std::optional<std::string> SecretStore::getString(const std::string& key) {
  auto bytes = getData(key);
  if (!bytes) {
    return std::nullopt;
  }
  std::string text(bytes->begin(), bytes->end());
  // An item saved through setData may hold arbitrary bytes.
  if (!isUtf8(text)) {
    return std::nullopt;
  }
  return text;
}

bool SecretStore::setString(const std::string& key, const std::string& value) {
  return setData(key, ByteData(value.begin(), value.end()));
}

SecretStoreSettings SecretStore::settings() {
  std::lock_guard lock(settingsMutex());
  return currentSettings();
}

void SecretStore::setSettings(SecretStoreSettings settings) {
  std::lock_guard lock(settingsMutex());
  currentSettings() = std::move(settings);
}

// The settings lock is released before the store is opened, so a slow service does not block other
// users of the settings.
std::unique_ptr<SecretStore> SecretStore::open() {
  return open(settings());
}

std::unique_ptr<SecretStore> SecretStore::open(const SecretStoreSettings& settings) {
  using Backend = SecretStoreSettings::Backend;
  switch (settings.backend) {
    case Backend::secretService:
      return std::make_unique<SecretServiceStore>(settings.service);
    case Backend::memory:
      return std::make_unique<MemorySecretStore>();
    case Backend::file:
      return std::make_unique<FileSecretStore>(fileDirectory(settings));
    case Backend::automatic:
      break;
  }
  return openAutomatically(settings);
}

}  // namespace platform
