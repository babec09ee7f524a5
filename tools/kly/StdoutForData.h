#pragma once

#include <string_view>

namespace kly::tool {

// Keeps standard output for machine-readable data: while it is active, everything else printed
// to standard output (the library's console lines) goes to standard error instead.
class StdoutForData {
 public:
  explicit StdoutForData(bool active);
  ~StdoutForData();
  StdoutForData(const StdoutForData&) = delete;
  StdoutForData& operator=(const StdoutForData&) = delete;

  // Writes to the real standard output.
  void write(std::string_view data);

 private:
  int saved_ = -1;
};

}  // namespace kly::tool
