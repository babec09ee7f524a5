#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/kly/gateway/PipeLines.h"

namespace kly::tool {
namespace {

// Lines cut across writes come whole; a line longer than the limit comes in pieces; what is left
// at the end comes without its newline.
TEST(PipeLines, HandsOverWholeLinesAndTheRestAtTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<std::string> lines;
  PipeLines reader(platform::FileDescriptor{fds[0]},
                   [&lines](std::string_view line) { lines.emplace_back(line); });
  platform::FileDescriptor writer(fds[1]);
  ::fcntl(writer.get(), F_SETFL, O_NONBLOCK);
  const std::string longLine(PipeLines::maxLine + 10, 'x');
  for (const std::string& piece : {std::string("one\ntw"), std::string("o\n\nthree\n"),
                                   longLine + "\n", std::string("last")}) {
    // Written as the reader makes room: a pipe holds less than the long line.
    for (std::string_view left = piece; !left.empty();) {
      const ssize_t written = ::write(writer.get(), left.data(), left.size());
      if (written > 0) {
        left.remove_prefix(static_cast<std::size_t>(written));
      }
      platform::RunLoop::main().runFor(platform::seconds(0.001));
    }
  }
  writer.close();
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&reader] { return reader.ended(); },
                                                 platform::seconds(5)));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three",
                                             std::string(PipeLines::maxLine, 'x'),
                                             std::string(10, 'x'), "last"}));
}

}  // namespace
}  // namespace kly::tool
