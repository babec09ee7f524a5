#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kly::tool::testing {

// A program run for a test, with pipes on its standard input, output and error. Ended with
// SIGKILL if it still runs when this is destroyed. Waits are bounded, in real time.
class ChildProcess {
 public:
  // How its standard error is met: read (by error() and wait()), or a pipe that is full before
  // it starts and is never read, as a log nobody drains.
  enum class Error { read, heldFull };

  // Starts `argv[0]` (found on PATH); throws std::runtime_error when it cannot.
  explicit ChildProcess(const std::vector<std::string>& argv, Error error = Error::read);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void writeInput(const std::string& text);
  void closeInput();
  // The next line of its standard output (without the newline); empty when none comes in time
  // or the output ends.
  std::optional<std::string> readLine(double timeoutSeconds);
  // Its exit status (128 + signal when killed by one); empty when it is still running then.
  std::optional<int> wait(double timeoutSeconds);
  void signal(int number);
  // What it wrote on standard error so far.
  std::string error();

 private:
  void drainError();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
  std::optional<int> status_;
  bool errorHeld_ = false;
};

// The output of running `argv` to its end: status and standard error.
struct RunResult {
  int status = -1;
  std::string err;
};
RunResult runToEnd(const std::vector<std::string>& argv, double timeoutSeconds = 10);

}  // namespace kly::tool::testing
