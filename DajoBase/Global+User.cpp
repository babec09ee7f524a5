#include <exception>
#include <string>
#include <utility>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "DajoBase/Models/DecodingError.h"
#include "platform/foundation/CFUUID.h"
#include "platform/store/SecretStore.h"

namespace dajo {

// Every operation opens the store anew, so no store handle is shared between calls.

std::shared_ptr<MHLoginUser> Global::readUser() {
  const auto stored = platform::SecretStore::open()->getData(kCurrentUserKey);
  if (!stored) {
    return nullptr;
  }
  std::shared_ptr<MHLoginUser> user;
  try {
    user = MHLoginUser::fromJsonData(*stored);
  } catch (const DecodingError&) {
    // Decoding reasons name keys and kinds, never the values, so the token stays out of the log.
    dajoLog([error = std::current_exception()] { return LogMessage(error); });
  }
  currentUser() = user;
  return user;
}

bool Global::saveUser(const std::shared_ptr<MHLoginUser>& user) {
  currentUser() = user;
  const auto keychain = platform::SecretStore::open();
  if (!user) {
    return keychain->remove(kCurrentUserKey);
  }
  std::string text;
  try {
    text = user->toJsonText();
  } catch (const std::exception&) {
    dajoLog([] { return LogMessage("saveuser encode error "); });
    return false;
  }
  if (keychain->setData(kCurrentUserKey, platform::ByteData(text.begin(), text.end()))) {
    return true;
  }
  dajoLog([] { return LogMessage("saveuser keychain.set error "); });
  return false;
}

bool Global::isLogined() {
  const auto& user = currentUser();
  return user && user->userToken() && user->userId() >= 1 && !user->userToken()->empty();
}

std::string Global::randomUUID() {
  std::string text = platform::CFUUID::create().string();
  std::erase(text, '-');
  return text;
}

std::string Global::saveUUIDToKeyChain() {
  const auto keychain = platform::SecretStore::open();
  if (auto stored = keychain->getString(kDeviceUuidKey)) {
    return *stored;
  }
  std::string identifier = randomUUID();
  // A failed write is not reported: the next call simply makes another identifier.
  keychain->setString(kDeviceUuidKey, identifier);
  return identifier;
}

}  // namespace dajo
