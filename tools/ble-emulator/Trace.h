#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/ByteData.h"

namespace bleemu {

// A line on standard error for each management packet and ATT PDU, with the time since the
// emulator started, while tracing is on (--trace): the emulator's side of a daemon trace.
void setTracing(bool on);
void trace(const std::string& what, std::uint16_t code, const platform::ByteData& params);
void trace(const std::string& what, const platform::ByteData& pdu);

}  // namespace bleemu
