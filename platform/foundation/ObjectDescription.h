#pragma once

#include <string>
#include <typeinfo>

namespace platform {

// The standard description of an object: its class name and its address, as
// "<dajo::MH_VC_WebController: 0x55d0c8a4b2c0>".
std::string describeObject(const std::type_info& type, const void* address);

template <class T>
std::string describeObject(const T& object) {
  return describeObject(typeid(object), dynamic_cast<const void*>(&object));
}

}  // namespace platform
