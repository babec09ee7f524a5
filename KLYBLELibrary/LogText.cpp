/*
 * Turns Bluetooth objects, advertisement data and errors into log text, and fills "%@" templates
 * with it. The describe overloads return a new string, while the appendDescription overloads write
 * at the end of the caller's string, so appendFilled can build a line without temporaries for each
 * value. For peripherals and characteristics, describe only wraps appendDescription, which keeps
 * both routes giving the same text. Null pointers come out as "(null)" instead of being
 * dereferenced.
 */
#include "KLYBLELibrary/LogText.h"

#include <variant>

#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/Description.h"

namespace kly::logtext {

namespace {

constexpr std::string_view kNull = "(null)";

// At least two upper-case hex digits, as "%02X" writes them.
void appendUpperHex(std::string& out, std::uint32_t value) {
  // Starts at the top hex digit and skips leading zeros, but stops at shift 4 so two digits always
  // remain: 0x0A gives "0A" and 0x123 gives "123".
  constexpr char kDigits[] = "0123456789ABCDEF";
  int shift = 28;
  while (shift > 4 && (value >> shift) == 0)
    shift -= 4;
  for (; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0x0F];
}

// A property-list style list of one-line descriptions.
template <typename T>
std::string describeList(const std::vector<std::shared_ptr<T>>& list) {
  std::string text = "(";
  for (std::size_t i = 0; i < list.size(); ++i) {
    text += "\n    ";
    text += list[i] ? list[i]->description() : std::string(kNull);
    // Commas go between entries only, and a null entry still takes its place in the list. An empty
    // list gives "(", a line break and ")".
    if (i + 1 < list.size())
      text += ',';
  }
  text += "\n)";
  return text;
}

}  // namespace

std::string describe(const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  std::string text;
  appendDescription(text, peripheral);
  return text;
}

std::string describe(const std::shared_ptr<platform::CBService>& service) {
  return service ? service->description() : std::string(kNull);
}

std::string describe(const std::shared_ptr<platform::CBCharacteristic>& characteristic) {
  std::string text;
  appendDescription(text, characteristic);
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
          // Strings are handled apart so that they pass through quoteIfNeeded. The
          // using-declaration puts platform::describe ahead of this namespace's own overloads for
          // the other types.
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
  // The qualified name matters: a plain describe(error) would consider this same overload again.
  return platform::describe(error);
}

void appendDescription(std::string& out,
                       const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  if (peripheral) {
    peripheral->appendDescription(out);
  } else {
    out += kNull;
  }
}

// The platform's form, with the value shortened as data descriptions are: a notification
// can carry hundreds of bytes and the log keeps every line.
void appendDescription(std::string& out,
                       const std::shared_ptr<platform::CBCharacteristic>& characteristic) {
  if (!characteristic) {
    out += kNull;
    return;
  }
  out += "<CBCharacteristic: UUID = ";
  out += characteristic->UUID().UUIDString();
  out += ", properties = 0x";
  appendUpperHex(out, characteristic->properties());
  out += ", value = ";
  // The callback writes straight into `out`, so it has to run before readValue returns for the
  // value to land ahead of the notifying part.
  characteristic->readValue([&out](const std::optional<platform::ByteData>& value) {
    if (value) {
      platform::appendDescription(out, *value);
    } else {
      out += kNull;
    }
  });
  out += characteristic->isNotifying() ? ", notifying = YES>" : ", notifying = NO>";
}

void appendDescription(std::string& out, const std::optional<platform::NSError>& error) {
  if (error) {
    out += error->description();
  } else {
    out += kNull;
  }
}

// Lets appendFilled take plain text among its values.
void appendDescription(std::string& out, std::string_view text) {
  out += text;
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> values) {
  // An upper bound on the result, since the marks are counted as well as the values, so the
  // appends below never reallocate.
  std::size_t size = format.size();
  for (const auto value : values)
    size += value.size();
  std::string text;
  text.reserve(size);
  auto next = values.begin();
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = format.find("%@", at);
    // Marks left over when the values run out stay as text, and surplus values are ignored: "a %@
    // b %@" with only "x" gives "a x b %@".
    if (mark == std::string_view::npos || next == values.end()) {
      text.append(format.substr(at));
      return text;
    }
    text.append(format.substr(at, mark - at));
    text.append(*next++);
    // The search goes on in the format after the mark, so a "%@" inside an inserted value is not
    // replaced.
    at = mark + 2;
  }
}

}  // namespace kly::logtext
