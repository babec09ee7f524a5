#include "KLYBLELibrary/ConsoleSink.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace kly {

namespace {

void writeToStandardError(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

struct Console {
  std::mutex sinkMutex;  // guards `sink`
  std::shared_ptr<const ConsoleSink> sink;
  std::mutex lineMutex;  // one line at a time, so that lines of two threads never interleave
};

Console& console() {
  // Never torn down: the write worker may still print while the process exits.
  static auto* const instance = new Console;
  return *instance;
}

}  // namespace

void setConsoleSink(ConsoleSink sink) {
  auto replacement = sink ? std::make_shared<const ConsoleSink>(std::move(sink)) : nullptr;
  auto& c = console();
  std::lock_guard lock(c.sinkMutex);
  c.sink = std::move(replacement);
}

void writeConsoleLine(std::string_view line) {
  auto& c = console();
  std::shared_ptr<const ConsoleSink> sink;
  {
    std::lock_guard lock(c.sinkMutex);
    sink = c.sink;
  }
  std::lock_guard lock(c.lineMutex);
  if (sink) {
    (*sink)(line);
  } else {
    writeToStandardError(line);
  }
}

}  // namespace kly
