/*
 * Asks isatty() about the stream's descriptor; pipes and regular files give false.
 */
#include "tools/kly/Terminal.h"

#include <unistd.h>

namespace kly::tool {

bool isTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) == 1;
}

}  // namespace kly::tool
