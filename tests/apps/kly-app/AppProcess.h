#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace klyapp::test {

// The built kly-app running in the X server of DISPLAY, its standard error read line by line.
// Killed when it goes out of scope.
class AppProcess {
 public:
  explicit AppProcess(const std::vector<std::string>& arguments);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits until a line of standard error holds `text`, counting from line `from`; gives the
  // index of that line, or -1 when it did not come within `timeout` or the app ended.
  int waitForLine(const std::string& text, std::size_t from = 0,
                  std::chrono::seconds timeout = std::chrono::seconds(20));
  std::size_t lineCount() const;
  std::string line(std::size_t index) const;
  // Everything it wrote so far, for failure messages.
  std::string output() const;

 private:
  pid_t pid_ = -1;
  int stderr_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

}  // namespace klyapp::test
