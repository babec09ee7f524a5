#pragma once

#include <cstdio>

namespace kly::tool {

// True when the stream is an interactive terminal, so redrawn lines and tables make sense.
bool isTerminal(std::FILE* stream);

}  // namespace kly::tool
