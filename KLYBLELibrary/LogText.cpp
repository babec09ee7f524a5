#include "KLYBLELibrary/LogText.h"

#include <cstdio>
#include <variant>

#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/Description.h"

namespace kly::logtext {

namespace {

constexpr std::string_view kNull = "(null)";

// A property-list style list of one-line descriptions.
template <typename T>
std::string describeList(const std::vector<std::shared_ptr<T>>& list) {
  std::string text = "(";
  for (std::size_t i = 0; i < list.size(); ++i) {
    text += "\n    ";
    text += list[i] ? list[i]->description() : std::string(kNull);
    if (i + 1 < list.size())
      text += ',';
  }
  text += "\n)";
  return text;
}

}  // namespace

std::string describe(const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  return peripheral ? peripheral->description() : std::string(kNull);
}

std::string describe(const std::shared_ptr<platform::CBService>& service) {
  return service ? service->description() : std::string(kNull);
}

// The platform's form, with the value shortened as data descriptions are: a notification
// can carry hundreds of bytes and the log keeps every line.
std::string describe(const std::shared_ptr<platform::CBCharacteristic>& characteristic) {
  if (!characteristic) {
    return std::string(kNull);
  }
  char properties[16];
  std::snprintf(properties, sizeof properties, "0x%02X",
                static_cast<unsigned>(characteristic->properties()));
  std::string text = "<CBCharacteristic: UUID = ";
  text += characteristic->UUID().UUIDString();
  text += ", properties = ";
  text += properties;
  text += ", value = ";
  text += platform::describe(characteristic->value());
  text += characteristic->isNotifying() ? ", notifying = YES>" : ", notifying = NO>";
  return text;
}

std::string describe(const std::vector<std::shared_ptr<platform::CBService>>& services) {
  return describeList(services);
}

std::string describe(const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list) {
  return describeList(list);
}

std::string describe(const platform::AdvertisementData& advertisementData) {
  std::string text = "{";
  for (const auto& [key, value] : advertisementData) {
    text += "\n    ";
    text += key;
    text += " = ";
    text += platform::description_detail::indentContinuation(std::visit(
        [](const auto& v) {
          using platform::describe;
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
            return platform::description_detail::quoteIfNeeded(v);
          } else {
            return describe(v);
          }
        },
        value));
    text += ';';
  }
  text += "\n}";
  return text;
}

std::string describe(const std::optional<platform::NSError>& error) {
  return platform::describe(error);
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> values) {
  std::size_t size = format.size();
  for (const auto value : values)
    size += value.size();
  std::string text;
  text.reserve(size);
  auto next = values.begin();
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = format.find("%@", at);
    if (mark == std::string_view::npos || next == values.end()) {
      text.append(format.substr(at));
      return text;
    }
    text.append(format.substr(at, mark - at));
    text.append(*next++);
    at = mark + 2;
  }
}

}  // namespace kly::logtext
