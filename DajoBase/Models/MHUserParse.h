#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "DajoBase/Export.h"
#include "DajoBase/Models/MHUser.h"

namespace dajo {

// Lenient mapping of the server's user objects to MHUser records. The phone is never read.
class DAJOBASE_EXPORT MHUserParse {
 public:
  MHUserParse() = delete;

  // Absent for an absent input, and for one that cannot make a user: not an object, "user_id"
  // missing or no integer, or a "follow" object lacking one of its four keys or their kinds.
  // "name", "nick_name" and "avatar" are taken when they are strings; a "follow" that is no
  // object is ignored.
  static std::shared_ptr<MHUser> parseUserInfo(const std::optional<nlohmann::json>& json);

  // The users of `listJson` in order, skipping the elements that make none. Absent only for an
  // absent input.
  static std::optional<std::vector<std::shared_ptr<MHUser>>> parseUserList(
      const std::optional<std::vector<nlohmann::json>>& listJson);
};

}  // namespace dajo
