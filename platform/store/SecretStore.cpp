#include "platform/store/SecretStore.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/store/FileSecretStore.h"
#include "platform/store/MemorySecretStore.h"
#include "platform/store/SecretServiceStore.h"

namespace platform {

namespace {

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

SecretStoreSettings& currentSettings() {
  static SecretStoreSettings settings;
  return settings;
}

}  // namespace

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

std::unique_ptr<SecretStore> SecretStore::open() {
  return open(settings());
}

std::unique_ptr<SecretStore> SecretStore::open(const SecretStoreSettings& settings) {
  using Backend = SecretStoreSettings::Backend;
  auto backend = settings.backend;
  if (backend == Backend::automatic) {
    // Asked once per process: the answer is not expected to change while the app runs.
    static const bool serviceAnswers = SecretServiceStore::isAvailable();
    backend = serviceAnswers ? Backend::secretService : Backend::file;
  }
  switch (backend) {
    case Backend::secretService:
      return std::make_unique<SecretServiceStore>(settings.service);
    case Backend::memory:
      return std::make_unique<MemorySecretStore>();
    case Backend::file:
    case Backend::automatic:
      break;
  }
  auto directory = settings.directory;
  if (directory.empty()) {
    directory = FileSecretStore::defaultDirectory(settings.service).value_or("");
  }
  return std::make_unique<FileSecretStore>(std::move(directory));
}

}  // namespace platform
