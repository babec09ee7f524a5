#pragma once

#include <any>
#include <map>
#include <string>

namespace kly {

// The key/value map the serial-port records can be made from. The records take it for
// interface compatibility and do not read it.
using ItemDictionary = std::map<std::string, std::any>;

}  // namespace kly
