// A stored user record read back as bytes: the strict keyed decoders of the login user, the user
// and the profile. Any exception other than DecodingError escapes and is reported as a crash.
//
// Parsing dominates the cost of an input, so each text is parsed once, without exceptions, and
// the decoders read that document; only text that is not JSON goes through the throwing reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/MHLoginUser.h"
#include "DajoBase/Models/MHUser.h"
#include "DajoBase/Models/UserProfile.h"
#include "DajoBase/internal/JsonText.h"

namespace {

using dajo::DecodingError;
using dajo::MHLoginUser;
using dajo::MHUser;
using dajo::UserProfile;

// A failure names its key: the reason quotes the coding path.
void checkReason(const DecodingError& error) {
  const std::string& path = error.codingPath();
  if (!path.empty() && std::string_view(error.what()).find('"' + path + '"') == std::string::npos)
    __builtin_trap();
}

template <class Decode>
bool decodes(Decode&& decode) {
  try {
    decode();
    return true;
  } catch (const DecodingError& error) {
    checkReason(error);
    return false;
  }
}

// Text that is not JSON (a number beyond a double included) is reported as corrupted data.
void checkNotJson(const platform::ByteData& bytes) {
  try {
    (void)MHLoginUser::fromJsonData(bytes);
  } catch (const DecodingError& error) {
    if (error.kind() == DecodingError::Kind::dataCorrupted && error.codingPath().empty())
      return;
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    checkNotJson(platform::ByteData(data, data + size));
    return 0;
  }

  std::shared_ptr<MHLoginUser> login;
  const bool loginDecodes = decodes([&] { login = MHLoginUser::fromJson(document); });
  std::shared_ptr<MHUser> user;
  const bool userDecodes = decodes([&] { user = MHUser::fromJson(document); });
  UserProfile profile;
  const bool profileDecodes = decodes([&] { profile = UserProfile::fromJson(document); });

  // A login user is a user plus its own keys, and carries the profile exactly when one decodes.
  if (loginDecodes && !userDecodes)
    __builtin_trap();
  if (loginDecodes && login->userProfile().has_value() != profileDecodes)
    __builtin_trap();

  // What decodes encodes (its strings are UTF-8, its numbers finite) and reads back the same.
  if (loginDecodes) {
    const std::string encoded = login->toJsonText();
    const auto again = MHLoginUser::fromJsonText(encoded);
    if (again->toJsonText() != encoded || again->userProfile() != login->userProfile())
      __builtin_trap();
  }
  if (userDecodes) {
    const std::string encoded = user->toJsonText();
    if (MHUser::fromJson(dajo::parseJsonText(encoded))->toJsonText() != encoded)
      __builtin_trap();
  }
  if (profileDecodes) {
    const std::string encoded = dajo::jsonText(profile.toJson());
    if (UserProfile::fromJson(dajo::parseJsonText(encoded)) != profile)
      __builtin_trap();
  }
  return 0;
}
