#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// The state of an order. The codes are fixed: they travel to and from the server.
enum class OrderState : std::int64_t {
  Order_NoOrder = 0,
  Order_WaitPay = 1,
  Order_Waitdeliver = 2,
  Order_Delivering = 3,
  Order_Received = 4,
  Order_Reviewed = 5,
  Order_Finished = 6,
  Order_Closeed = 7,
  Order_Invalid = 99,
};

template <>
std::optional<OrderState> fromRawValue<OrderState>(std::int64_t code);

}  // namespace dajo
