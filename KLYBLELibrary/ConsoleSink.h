#pragma once

#include <functional>
#include <string_view>

#include "KLYBLELibrary/Export.h"

namespace kly {

// Where the manager's console lines go: the write limits it prints on every connection, and,
// while KLYBLEManager::isDebug() is on, every log message and the debug-only lines of the write
// path. By default each line goes to standard error, which is where a system console is on
// this platform; the app's standard output stays the app's own.
//
// A sink gets one line at a time, without its line end. It is called from the main thread and
// from the write worker, never from two at once, and must not call into the manager, which
// may be waiting to print a line of its own.
using ConsoleSink = std::function<void(std::string_view line)>;

// Sends the console lines to `sink` from now on; an empty sink puts standard error back.
// Safe from any thread.
KLYBLELIBRARY_EXPORT void setConsoleSink(ConsoleSink sink);

// Hands one line to the sink.
KLYBLELIBRARY_EXPORT void writeConsoleLine(std::string_view line);

}  // namespace kly
