#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// A social platform, the key of Global's credential table. The codes are fixed.
enum class Platform : std::int64_t {
  SinaWeibo = 0,
  WechatSession = 1,
  WechatTimeLine = 2,
  WechatFavorite = 3,
  QQ = 4,
  Qzone = 5,
  TencentWb = 6,
  AlipaySession = 7,
  Douban = 8,
  Facebook = 20,
  Twitter = 21,
  Sms = 30,
  Email = 31,
};

template <>
std::optional<Platform> fromRawValue<Platform>(std::int64_t code);

}  // namespace dajo
