/*
 * Keeps an error's message as an ordinary userInfo entry, which make() writes and message() looks
 * up; without that entry, describe() ends after the colon and blank.
 */
#include "platform/foundation/NSError.h"

namespace platform {

NSError NSError::make(std::string domain, std::int64_t code, std::string message) {
  return NSError{std::move(domain), code, {{NSUnderlyingErrorKey, std::move(message)}}};
}

std::string NSError::message() const {
  auto it = userInfo.find(NSUnderlyingErrorKey);
  return it == userInfo.end() ? std::string() : it->second;
}

std::string describe(const NSError& error) {
  return error.domain + " (" + std::to_string(error.code) + "): " + error.message();
}

}  // namespace platform
