#include "DajoBase/Models/AdvertisingType.h"

namespace dajo {

template <>
std::optional<AdvertisingType> fromRawValue<AdvertisingType>(std::int64_t code) {
  const auto value = static_cast<AdvertisingType>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case AdvertisingType::AD_TYPE_INFO:
    case AdvertisingType::AD_TYPE_VIDEO:
    case AdvertisingType::AD_TYPE_EXTADS:
    case AdvertisingType::AD_TYPE_Mall_Collections:
    case AdvertisingType::AD_TYPE_Mall_Products:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
