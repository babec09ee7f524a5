#pragma once

#include <string_view>

namespace kly::tool {

// Results go to standard output, messages and progress to standard error. Both are written
// straight to their descriptors and checked: a write that fails throws a ToolFailure with status
// 1 naming the stream and the reason (a full disk, a closed pipe). No write blocks the process
// in the kernel: a result waits for room (until abandonFullOutputs), a line may be left out.
void writeOut(std::string_view text);
void writeErr(std::string_view text);
// A line told while kly runs (an event, a notice, progress): left out whole when the stream has
// no room for it now, which the next line that goes through says, with the count.
void writeOutLine(std::string_view line);
void writeErrLine(std::string_view line);
// From a signal: no write waits for room any more, so kly ends however stuck its outputs are.
// Thread-safe.
void abandonFullOutputs();

// Makes the manager's console lines go to standard error through the manager's console sink,
// each with the English of its message beside it, so that standard output carries results
// only. Call once, before the manager exists; it stays for the rest of the process.
void routeConsoleLinesToStderr();

// True when a console line could not be written to standard error.
bool consoleLinesFailed();

}  // namespace kly::tool
