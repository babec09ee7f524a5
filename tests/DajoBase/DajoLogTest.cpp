/*
 * Exercises the error log in two settings. In-process tests attach a LogCapture to dajolog() and
 * compare the captured level, text and call site. The tests of logSetup run in a forked child
 * instead, so the settings it applies stay out of the test process, and standardOutputOf hands
 * back what the child printed through a pipe. The logger is shared by the whole process, so a test
 * that changes its level has to put it back.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "DajoBase/DajoError.h"
#include "DajoBase/DajoLog.h"
#include "tests/support/LogCapture.h"

namespace dajo {
namespace {

TEST(DajoLogTest, BindsToTheDefaultLoggerOnceAcrossThreads) {
  std::vector<spdlog::logger*> seen(8);
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  for (auto& slot : seen) {
    // Each thread writes only its own element, and the vector was sized beforehand and never
    // grows, so the references stay valid and no lock is needed.
    threads.emplace_back([&slot] { slot = &dajolog(); });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (auto* logger : seen) {
    EXPECT_EQ(logger, spdlog::default_logger().get());
  }
}

TEST(DajoLogTest, PassesTheCallSiteAndTheMessage) {
  testing_support::LogCapture capture(dajolog());
  // Captured once and passed in, so the expected line number is known without writing it into the
  // test.
  const auto site = LogSite::current();
  dajoLog([] { return LogMessage("plain text"); }, site);
  dajoLog([] {
    try {
      throw DajoError::networkError("ignored");
    } catch (...) {
      // The exception is taken inside the handler, because std::current_exception() returns null
      // once the handler has been left.
      return LogMessage(std::current_exception());
    }
  });
  logError([] { return LogMessage("with info"); }, "f()", "DajoBase/X.cpp", 3, {{"k", "v"}});

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_EQ(lines[0].message, "plain text");
  EXPECT_EQ(lines[0].file, "DajoBase/DajoLogTest.cpp");
  EXPECT_EQ(lines[0].line, static_cast<int>(site.line));
  EXPECT_EQ(lines[0].function, "TestBody");
  // The text passed to networkError is not what gets logged.
  EXPECT_EQ(lines[1].message, "网络似乎断开啦");
  EXPECT_EQ(lines[2].message, "with info k=v");
}

TEST(DajoLogTest, MessageIsNotMadeWhenTheLevelIsFilteredOut) {
  testing_support::LogCapture capture(dajolog());
  // The level belongs to the shared logger, so it is saved here and restored before the
  // expectations run.
  const auto level = dajolog().level();
  dajolog().set_level(spdlog::level::critical);
  bool made = false;
  dajoLog([&made] {
    made = true;
    return LogMessage("never");
  });
  dajolog().set_level(level);
  EXPECT_FALSE(made);
  EXPECT_TRUE(capture.lines().empty());
}

TEST(DajoLogTest, ModuleRelativePathStartsAtTheModuleFolder) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // In the second path the folder occurs twice and the last occurrence counts. The fourth shows
  // that a folder merely ending in the name does not match, and such a path comes back unchanged.
  const Case cases[] = {
      {"/home/me/src/DajoBase/Global+User.cpp", "DajoBase/Global+User.cpp"},
      {"/build/DajoBase/checkout/DajoBase/Models/MHUser.cpp", "DajoBase/Models/MHUser.cpp"},
      {"DajoBase/DajoLog.cpp", "DajoBase/DajoLog.cpp"},
      {"/src/NotDajoBase/File.cpp", "/src/NotDajoBase/File.cpp"},
      {"/src/KLYBLELibrary/ByteUtils.cpp", "/src/KLYBLELibrary/ByteUtils.cpp"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(moduleRelativePath(c.path), c.expected) << c.path;
  }
}

// Runs `body` in a child process whose standard output is returned once the child has exited.
std::string standardOutputOf(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    // Descriptor 1 now refers to the pipe, so both original ends can be closed without cutting off
    // the output.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    body();
    // Unlike _exit, this runs exit handlers and static destructors and flushes stdio buffers
    // before the child ends.
    std::exit(0);
  }
  // While the parent holds a write end, read() never reports end of file and the loop below would
  // not finish.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  // Reading comes before waitpid: a child that prints more than the pipe holds would block in
  // write while the parent waited for it to exit.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

TEST(DajoLogTest, SetupWritesErrorsWithTheirContextOnTheSharedQueue) {
  const auto site = LogSite::current();
  const std::string out = standardOutputOf([&site] {
    logSetup();
    logSetup();  // a second call passes the same settings again
    std::thread caller([&site] {
      // Set by the thread itself before it logs, since the name is expected in the line.
      pthread_setname_np(pthread_self(), "dajo-caller");
      dajoLog([] { return LogMessage("boom"); }, site);
      dajolog().warn("below the threshold");
      spdlog::info("also below the threshold");
    });
    caller.join();
  });

  const std::regex date(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(out, match, date)) << out;
  // The date varies and is matched by pattern, but all that follows it must equal this one line. A
  // repeated line, or the warning or info message getting through, would therefore fail the
  // comparison.
  const std::string expected =
      "[dajo-caller] [error] [DajoBase/DajoLogTest.cpp:" + std::to_string(site.line) + "] [" +
      site.function + "] boom\n";
  EXPECT_EQ(match.suffix().str(), expected);
}

TEST(DajoLogTest, SetupWhileAnotherThreadLogsLosesNoLineNorDoesTheEndOfTheProcess) {
  constexpr int kLines = 400;
  constexpr int kTail = 3000;
  const std::string out = standardOutputOf([] {
    std::atomic<int> logged{0};
    std::thread caller([&logged] {
      for (int i = 0; i < kLines; ++i) {
        dajoLog([i] { return LogMessage("line " + std::to_string(i)); });
        logged = i + 1;
      }
    });
    // Waits until at least 100 of the 400 lines are logged, so that the logSetup calls tend to
    // fall among the remaining ones.
    while (logged < kLines / 4) {
      std::this_thread::yield();
    }
    for (int i = 0; i < 3; ++i) {
      logSetup();
    }
    caller.join();
    // Still queued when the process ends: written before it does.
    for (int i = 0; i < kTail; ++i) {
      dajoLog([i] { return LogMessage("tail " + std::to_string(i)); });
    }
  });
  int seen = 0;
  for (std::size_t at = out.find("line "); at != std::string::npos;
       at = out.find("line ", at + 1)) {
    ++seen;
  }
  EXPECT_EQ(seen, kLines) << out.substr(0, 2000);
}

}  // namespace
}  // namespace dajo
