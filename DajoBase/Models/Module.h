#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// A content module. The codes are fixed: they travel to and from the server.
enum class Module : std::int64_t {
  MODULE_BASE = 0,
  MODULE_CMS_Post = 1,
  MODULE_Tweet = 2,
  MODULE_Video = 3,
  MODULE_VideoAlbum = 4,
  MODULE_Comment = 5,
  MODULE_TRICK_TIP = 6,
  MODULE_TRICK_ANSWER = 7,
  MODULE_Forum_Topic = 8,
  MODULE_Forum_Reply = 9,
  MODULE_H5 = 10,
  MODULE_MOTION = 11,
  MODULE_VSHOP_CHECKIN = 20,
  MODULE_VSHOP_GIFT = 21,
  MODULE_Item_VSHOP_Chat = 22,
  MODULE_Match = 25,
  MODULE_XMall = 30,
  MODULE_XMall_Product = 31,
  MODULE_XMall_Order = 32,
  MODULE_Item_User = 99,
  MODULE_CUSTOM = 100,
};

template <>
std::optional<Module> fromRawValue<Module>(std::int64_t code);

}  // namespace dajo
