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

}  // namespace kly::logtext
