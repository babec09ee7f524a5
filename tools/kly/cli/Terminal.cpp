/*
 * Wraps isatty(); an invalid descriptor counts as no terminal.
 */
#include "tools/kly/cli/Terminal.h"

#include <unistd.h>

namespace kly::tool {

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

}  // namespace kly::tool
