#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kly::tool {

// Reads standard input on a thread of its own and hands over each complete line (without its
// line break), then the end of input. The callbacks run on that thread.
class LineReader {
 public:
  LineReader(std::function<void(std::string)> onLine, std::function<void()> onEnd);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

 private:
  void read();

  std::function<void(std::string)> onLine_;
  std::function<void()> onEnd_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kly::tool
