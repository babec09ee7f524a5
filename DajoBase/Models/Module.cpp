/*
 * Turns an integer code into its Module case, or into nothing when no case has that code.
 */
#include "DajoBase/Models/Module.h"

namespace dajo {

template <>
std::optional<Module> fromRawValue<Module>(std::int64_t code) {
  // The enumeration has a fixed underlying type, so this cast is defined for every code, even one
  // without a case. The switch does the checking: 20 matches MODULE_VSHOP_CHECKIN, while 12
  // matches no label and falls through to nullopt.
  const auto value = static_cast<Module>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case Module::MODULE_BASE:
    case Module::MODULE_CMS_Post:
    case Module::MODULE_Tweet:
    case Module::MODULE_Video:
    case Module::MODULE_VideoAlbum:
    case Module::MODULE_Comment:
    case Module::MODULE_TRICK_TIP:
    case Module::MODULE_TRICK_ANSWER:
    case Module::MODULE_Forum_Topic:
    case Module::MODULE_Forum_Reply:
    case Module::MODULE_H5:
    case Module::MODULE_MOTION:
    case Module::MODULE_VSHOP_CHECKIN:
    case Module::MODULE_VSHOP_GIFT:
    case Module::MODULE_Item_VSHOP_Chat:
    case Module::MODULE_Match:
    case Module::MODULE_XMall:
    case Module::MODULE_XMall_Product:
    case Module::MODULE_XMall_Order:
    case Module::MODULE_Item_User:
    case Module::MODULE_CUSTOM:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
