#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace kly::tool::testing {

struct KlyResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  // Seconds from the start to the exit, and to the last signal sent.
  double exitedAfter = 0;
  double lastSignalAfter = 0;
  // Resident memory (VmRSS, kB) at each of KlyRun::sampleMemoryAt.
  std::vector<long> memoryKb;
};

struct KlyRun {
  struct Signal {
    double after = 0;  // seconds from the start
    int number = SIGINT;
  };
  // Fed to standard input while the output is read, then closed.
  std::string input;
  // Standard output goes to this file ("/dev/full") instead of being read.
  std::string stdoutPath;
  // Standard error goes where standard output goes, in the order written.
  bool mergeErr = false;
  std::vector<Signal> signals;
  // Signals sent on what kly writes: each once its text has come on standard output or error
  // after the one before it went (after the start, for the first).
  struct SignalOnText {
    std::string text;
    int number = SIGINT;
  };
  std::vector<SignalOnText> signalsOnText;
  std::vector<double> sampleMemoryAt;
};

// Runs the kly binary with `arguments` (no shell).
KlyResult runKly(const std::vector<std::string>& arguments, const KlyRun& run = {});
// The same with only an input.
KlyResult runKly(const std::vector<std::string>& arguments, const std::string& input);

// A file of `size` bytes that are not a short repeating pattern, under the test's temporary
// folder; written aside and renamed, so parallel runs never read it half written.
std::string writeTestFile(const std::string& name, std::size_t size);

}  // namespace kly::tool::testing
