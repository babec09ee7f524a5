#include "DajoBase/Models/OrderState.h"

namespace dajo {

template <>
std::optional<OrderState> fromRawValue<OrderState>(std::int64_t code) {
  const auto value = static_cast<OrderState>(code);
  // Every case is listed, so a case added without a label here is a compile error.
  switch (value) {
    case OrderState::Order_NoOrder:
    case OrderState::Order_WaitPay:
    case OrderState::Order_Waitdeliver:
    case OrderState::Order_Delivering:
    case OrderState::Order_Received:
    case OrderState::Order_Reviewed:
    case OrderState::Order_Finished:
    case OrderState::Order_Closeed:
    case OrderState::Order_Invalid:
      return value;
  }
  return std::nullopt;
}

}  // namespace dajo
