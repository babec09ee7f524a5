#include "DajoBase/Models/BuyChannel.h"

namespace dajo {

template <>
std::optional<BuyChannel> fromRawValue<BuyChannel>(std::int64_t code) {
  const auto value = static_cast<BuyChannel>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case BuyChannel::BUY_WEB:
    case BuyChannel::BUY_IOS:
    case BuyChannel::BUY_ANDROID:
    case BuyChannel::BUY_MP:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
