#include "DajoBase/Platform.h"

namespace dajo {

template <>
std::optional<Platform> fromRawValue<Platform>(std::int64_t code) {
  const auto value = static_cast<Platform>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case Platform::SinaWeibo:
    case Platform::WechatSession:
    case Platform::WechatTimeLine:
    case Platform::WechatFavorite:
    case Platform::QQ:
    case Platform::Qzone:
    case Platform::TencentWb:
    case Platform::AlipaySession:
    case Platform::Douban:
    case Platform::Facebook:
    case Platform::Twitter:
    case Platform::Sms:
    case Platform::Email:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
