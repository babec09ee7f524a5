#pragma once

namespace kly::tool {

// True when the descriptor is an interactive terminal, so redrawn lines and tables make sense.
bool isTerminal(int fd);

}  // namespace kly::tool
