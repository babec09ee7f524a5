/*
 * Holds the app-wide settings behind accessors that return references to function-local statics,
 * so reading and assigning go through the same call. The server addresses are the exception: url
 * and murl are private, written by setUrl and setMallUrl and read through the functions that turn
 * an unset address into an empty string. Social-platform credentials sit in one map, filled by
 * setPlatformConfig and looked up by getPlatformConfig.
 */
#include "DajoBase/Global.h"

#include <utility>

namespace dajo {

// Each member is a function-local static: made on first access by a thread-safe initialisation.

std::shared_ptr<MHLoginUser>& Global::currentUser() {
  // Starts as null, meaning no current user. Callers get the shared pointer itself by reference,
  // so assigning to the result replaces the user for everyone.
  static std::shared_ptr<MHLoginUser> value;
  return value;
}

std::map<Platform, std::shared_ptr<SNSPlatformConfig>>& Global::configs() {
  static std::map<Platform, std::shared_ptr<SNSPlatformConfig>> value;
  return value;
}

std::optional<std::string>& Global::umSocialAppkey() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::umAnalyticAppkey() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::apiAesKey() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::apiAesIV() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::rongcloudAPPKey() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::jmessageAPPKey() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::jmessageChannel() {
  static std::optional<std::string> value;
  return value;
}

std::optional<bool>& Global::jmessageApsForProduction() {
  static std::optional<bool> value;
  return value;
}

std::optional<std::string>& Global::jmessageRegistrationID() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::apnsDeviceToken() {
  static std::optional<std::string> value;
  return value;
}

std::string& Global::userAgreementUrl() {
  static std::string value;
  return value;
}

std::string& Global::companyInfoUrl() {
  static std::string value;
  return value;
}

std::string& Global::lelinkGuideUrl() {
  static std::string value;
  return value;
}

std::string& Global::sharePublicUrl() {
  static std::string value;
  return value;
}

Global::OpenURLHandler& Global::openURLHandler() {
  static Global::OpenURLHandler value;
  return value;
}

std::optional<std::string>& Global::url() {
  static std::optional<std::string> value;
  return value;
}

std::optional<std::string>& Global::murl() {
  static std::optional<std::string> value;
  return value;
}

void Global::setUrl(std::string aurl) {
  url() = std::move(aurl);
}

void Global::setMallUrl(std::string aurl) {
  murl() = std::move(aurl);
}

std::string Global::baseUrl() {
  return url().value_or("");
}

std::string Global::mallUrl() {
  return murl().value_or("");
}

std::string Global::baseApiUrl() {
  return url() ? *url() + "/v1" : "";
}

void Global::setPlatformConfig(Platform platform, std::string appKey, std::string appSec,
                               std::optional<std::string> redirectURL) {
  // A new object is made on each call, so setting a platform again replaces its map entry, while
  // code still holding the earlier pointer keeps the old values.
  auto config = std::make_shared<SNSPlatformConfig>();
  config->platform = platform;
  config->appKey = std::move(appKey);
  config->appSecret = std::move(appSec);
  config->redirectURL = std::move(redirectURL);
  configs()[platform] = std::move(config);
}

std::shared_ptr<SNSPlatformConfig> Global::getPlatformConfig(Platform platform) {
  // Uses find because operator[] would insert a null entry for a platform that was never
  // configured.
  const auto it = configs().find(platform);
  return it == configs().end() ? nullptr : it->second;
}

}  // namespace dajo
