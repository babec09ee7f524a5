#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/foundation/NSError.h"

namespace platform {
class CBCharacteristic;
class CBPeripheral;
class CBService;
}  // namespace platform

namespace kly::logtext {

// The descriptions filled in for "%@" in the manager's messages.
std::string describe(const std::shared_ptr<platform::CBPeripheral>& peripheral);
std::string describe(const std::shared_ptr<platform::CBService>& service);
std::string describe(const std::shared_ptr<platform::CBCharacteristic>& characteristic);
std::string describe(const std::vector<std::shared_ptr<platform::CBService>>& services);
std::string describe(const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list);
std::string describe(const platform::AdvertisementData& advertisementData);
std::string describe(const std::optional<platform::NSError>& error);

// `format` with each "%@" replaced by the next of `values`, in order.
std::string fill(std::string_view format, std::initializer_list<std::string_view> values);

// The descriptions above appended to `out`, for lines built in place.
void appendDescription(std::string& out, const std::shared_ptr<platform::CBPeripheral>& peripheral);
void appendDescription(std::string& out,
                       const std::shared_ptr<platform::CBCharacteristic>& characteristic);
void appendDescription(std::string& out, const std::optional<platform::NSError>& error);
void appendDescription(std::string& out, std::string_view text);

// `format` with each "%@" replaced by the description of the next of `values`, appended to `out`.
template <class... Values>
void appendFilled(std::string& out, std::string_view format, const Values&... values) {
  std::size_t at = 0;
  const auto next = [&](const auto& value) {
    const std::size_t mark = format.find("%@", at);
    if (mark == std::string_view::npos)
      return;
    out.append(format.substr(at, mark - at));
    appendDescription(out, value);
    at = mark + 2;
  };
  (next(values), ...);
  out.append(format.substr(at));
}

}  // namespace kly::logtext
