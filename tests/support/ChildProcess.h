#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A program run for a test: started without a shell, its standard input a pipe, its standard
// output and error read by the test or sent away. Every wait has a deadline, in real time. Ended
// with SIGKILL and reaped if it still runs when this is destroyed.
class ChildProcess {
 public:
  enum class Output {
    read,       // pipes the test reads
    discarded,  // /dev/null: a daemon that must not hold the test's output open, should the
                // test die (CTest would wait for the daemon instead of reporting the crash)
  };
  struct Options {
    Output output = Output::read;
    // NAME=value entries, in place of the environment's entries of those names.
    std::vector<std::string> environment;
    // Names left out of the environment.
    std::vector<std::string> unset;
    // Where given, the file that standard error (with `output` discarded, standard output
    // too) is written to instead: a daemon's log.
    std::string logFile;
    // Standard error a pipe that is full before the program starts and is never read, as a log
    // nobody drains.
    bool errorHeldFull = false;
  };

  // Starts `argv[0]` (found on PATH unless it holds a slash); throws std::runtime_error when it
  // cannot.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void writeInput(const std::string& text);
  void closeInput();
  // The next line of its standard output (without the newline); empty when none comes in time
  // or the output ends.
  std::optional<std::string> readLine(double timeoutSeconds);
  // Reads standard output until a line is `line`; false when it ends or the time is up.
  bool waitForLine(const std::string& line, double timeoutSeconds);
  // Its exit status (128 + signal when killed by one); empty when it is still running then.
  std::optional<int> wait(double timeoutSeconds);
  void signal(int number);
  // SIGTERM, then SIGKILL when it has not ended within `graceSeconds`; its exit status.
  int stop(double graceSeconds = 5);
  // What it wrote on standard error so far.
  std::string error();
  // The last `bytes` of what it wrote on either stream, for the message of a failing test.
  std::string tail(std::size_t bytes = 2000);

 private:
  void drainError();
  void drainOutput();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
  std::string outSeen_;  // every byte of standard output read so far, for tail()
  std::optional<int> status_;
  bool errorHeldFull_ = false;
};

// How running a program to its end went.
struct RunResult {
  int status = -1;  // exit status, 128 + signal, or -1 when it ran past the deadline
  std::string err;  // its standard error; past the deadline, the tail of both streams
};
// Runs `argv` with its input closed; past `timeoutSeconds` it is killed.
RunResult runToEnd(const std::vector<std::string>& argv, double timeoutSeconds = 10);

}  // namespace testing_support
