#pragma once

#include <string_view>

namespace kly::tool {

// Results go to standard output, messages and progress to standard error. Both are written
// straight to their descriptors and checked: a write that fails throws a ToolFailure with status
// 1 naming the stream and the reason (a full disk, a closed pipe).
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Makes the manager's console lines (it prints to the C standard output) go to standard error,
// each with the English of its message beside it, so that standard output carries results
// only. Call once, before the manager exists; it stays for the rest of the process.
void routeConsoleLinesToStderr();

// True when a console line could not be written to standard error.
bool consoleLinesFailed();

}  // namespace kly::tool
