/*
 * Formats the text from the demangled class name and the address, falling back to the raw
 * type_info name when demangling fails.
 */
#include "platform/foundation/ObjectDescription.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

std::string describeObject(const std::type_info& type, const void* address) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // Room for "0x", two hex digits per address byte and the terminator: 19 characters with 8-byte
  // pointers.
  char where[2 + 2 * sizeof(void*) + 1];
  std::snprintf(where, sizeof where, "%p", address);
  std::string text = "<";
  text.append(status == 0 && demangled ? demangled.get() : type.name());
  text.append(": ").append(where).append(">");
  return text;
}

}  // namespace platform
