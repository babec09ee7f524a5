#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/bluetooth/CBUUID.h"

namespace platform {

// Options of a central manager, a scan or a connection: a key/value map.
using CBOptionValue = std::variant<bool, std::int64_t, std::string, std::vector<CBUUID>>;
using CBOptions = std::map<std::string, CBOptionValue>;

// Central manager option (bool): whether the platform may prompt to switch Bluetooth on.
inline const std::string CBCentralManagerOptionShowPowerAlertKey =
    "CBCentralManagerOptionShowPowerAlertKey";
}  // namespace platform
