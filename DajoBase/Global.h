#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "DajoBase/Models/MHLoginUser.h"
#include "DajoBase/Platform.h"
#include "DajoBase/SNSPlatformConfig.h"

namespace platform {
class UINavigationController;
}

namespace dajo {

// App-wide state that outlives any screen: the signed-in user (kept in the secret store as
// JSON), the device identifier, server addresses, service keys and social-platform
// credentials. Every member is created on first access, once, safely from any thread; after
// that the app reads and writes them without a lock, from the main thread. No key or address
// has a built-in value: the app supplies them at run time.
//
// Where the user and the identifier are kept: platform::SecretStore, opened anew by every
// operation with platform::SecretStore::settings() (platform/store/SecretStoreSettings.h), which
// the app sets at start, before the first readUser(). By default (Backend::automatic) that is
// the desktop's Secret Service when one on the session bus can store, and otherwise private
// files: one per item in $XDG_DATA_HOME/dajo/keychain (~/.local/share/dajo/keychain), the folder
// 0700 and each file 0600, replaced whole on every save (platform/store/FileSecretStore.h).
// Without a keyring and without a home folder there is nowhere to keep them: saveUser() returns
// false and saveUUIDToKeyChain() makes a new identifier at every call.
class DAJOBASE_EXPORT Global {
 public:
  Global() = delete;

  using OpenURLHandler = std::function<bool(
      const std::string& url, const std::shared_ptr<platform::UINavigationController>&)>;

  // Secret store items.
  static constexpr const char* kCurrentUserKey = "dajo_current_user";
  static constexpr const char* kDeviceUuidKey = "dajo_device_uuid";

  static std::shared_ptr<MHLoginUser>& currentUser();
  static std::map<Platform, std::shared_ptr<SNSPlatformConfig>>& configs();
  static std::optional<std::string>& umSocialAppkey();
  static std::optional<std::string>& umAnalyticAppkey();
  static std::optional<std::string>& apiAesKey();
  static std::optional<std::string>& apiAesIV();
  static std::optional<std::string>& rongcloudAPPKey();
  static std::optional<std::string>& jmessageAPPKey();
  static std::optional<std::string>& jmessageChannel();
  static std::optional<bool>& jmessageApsForProduction();
  static std::optional<std::string>& jmessageRegistrationID();
  static std::optional<std::string>& apnsDeviceToken();
  static std::string& userAgreementUrl();
  static std::string& companyInfoUrl();
  static std::string& lelinkGuideUrl();
  static std::string& sharePublicUrl();
  // Empty while the app has set none.
  static OpenURLHandler& openURLHandler();

  // The stored user, also made the current one; absent when none is stored (the current user
  // is then left as it is) or when the stored one does not decode (then logged and cleared).
  static std::shared_ptr<MHLoginUser> readUser();
  // Makes `user` current, then stores it, or removes the stored one when `user` is absent.
  static bool saveUser(const std::shared_ptr<MHLoginUser>& user);
  // The current user holds a non-empty token and a user id of 1 or more.
  static bool isLogined();

  // A new random identifier: 32 upper-case hexadecimal digits.
  static std::string randomUUID();
  // The stored device identifier, made and stored on first use.
  static std::string saveUUIDToKeyChain();

  static void setUrl(std::string aurl);
  static void setMallUrl(std::string aurl);
  static std::string baseUrl();
  static std::string mallUrl();
  static std::string baseApiUrl();

  static void setPlatformConfig(Platform platform, std::string appKey, std::string appSec,
                                std::optional<std::string> redirectURL);
  static std::shared_ptr<SNSPlatformConfig> getPlatformConfig(Platform platform);

 private:
  static std::optional<std::string>& url();
  static std::optional<std::string>& murl();
};

}  // namespace dajo
