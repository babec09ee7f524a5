// Server answers holding users: the lenient mappings over any JSON document, which never throw.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "DajoBase/Models/MHLoginUser.h"
#include "DajoBase/Models/MHUserParse.h"

namespace {

void checkLoginAnswer(const nlohmann::json& json) {
  const auto user = dajo::MHLoginUser::userFromJson(json);
  // The mapping leaves no string of the user, token or e-mail absent.
  if (!user->userName() || !user->nickName() || !user->avatarUrl() || !user->userPhone() ||
      !user->userToken() || !user->email()) {
    __builtin_trap();
  }
  // A mapped user survives the stored form with every field equal.
  const std::string encoded = user->toJsonText();
  const auto stored = dajo::MHLoginUser::fromJsonText(encoded);
  if (stored->toJsonText() != encoded || stored->userProfile() != user->userProfile())
    __builtin_trap();
}

void checkUserList(const nlohmann::json& json) {
  // An array is a list of users; any other document a list of one.
  std::vector<nlohmann::json> list;
  if (json.is_array())
    list.assign(json.begin(), json.end());
  else
    list.push_back(json);

  std::vector<std::int64_t> expected;
  for (const auto& element : list) {
    if (const auto user = dajo::MHUserParse::parseUserInfo(element)) {
      if (user->userPhone())  // the phone is never read
        __builtin_trap();
      expected.push_back(user->userId());
    }
  }
  const auto users = dajo::MHUserParse::parseUserList(list);
  if (!users || users->size() != expected.size())
    __builtin_trap();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!(*users)[i] || (*users)[i]->userId() != expected[i])
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded())
    return 0;
  checkLoginAnswer(json);
  checkUserList(json);
  return 0;
}
