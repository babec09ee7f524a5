// Several chips from one kly serve or kly pty: each chip's own kly, their events in one JSON Lines
// stream under the chips' names, pyserial on every port at once, a chip that fails beside ones
// that carry on, and command lines and files that are refused before any chip starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Pyserial.h"
#include "tests/tools/kly/serial/RunningKly.h"

namespace kly::tool::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing_support::ChildProcess;

const std::vector<std::string> kFast = {"--mtu", "517", "--latency", "1", "--drain-rate", "4000"};

// Every argument NAME,SIZE,TIMEOUT,PORT is a port (an rfc2217:// URL or a device) that one
// thread of its own opens and sends SIZE random bytes, then 8192, each read back as it is
// written, printing "NAME back SIZE <bytes read> <identical>" for each; all ports at once.
constexpr const char* kEchoEverywhere = R"(import os, serial, sys, threading
printing = threading.Lock()
def run(name, size, timeout, url):
    port = serial.serial_for_url(url, 3000000, timeout=timeout)
    for n in (size, 8192):
        data = os.urandom(n)
        writer = threading.Thread(target=port.write, args=(data,), daemon=True)
        writer.start()
        got = port.read(n)
        with printing:
            print(name, 'back', n, len(got), got == data, flush=True)
threads = []
for arg in sys.argv[1:]:
    name, size, timeout, url = arg.split(',', 3)
    threads.append(threading.Thread(target=run, args=(name, int(size), float(timeout), url)))
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
)";

class Folder {
 public:
  Folder()
      : path_(fs::path(::testing::TempDir()) /
              ("klygateway-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string file(const std::string& name, const std::string& text) const {
    const auto path = path_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// The events of the chip `chip` named `event`.
std::vector<json> of(const RunningKly& kly, const std::string& chip, const std::string& event) {
  std::vector<json> found;
  for (const auto& e : named(kly.events(), event)) {
    if (e.value("chip", "") == chip) {
      found.push_back(e);
    }
  }
  return found;
}

// The chip's first event named `event`: one already read, or the next to come.
std::optional<json> firstOf(RunningKly& kly, const std::string& chip, const std::string& event) {
  const auto seen = of(kly, chip, event);
  if (!seen.empty()) {
    return seen.front();
  }
  return kly.await(
      [&](const json& e) { return e.value("event", "") == event && e.value("chip", "") == chip; });
}

// What each chip's first line says: its URL (serve) or its path (pty).
std::map<std::string, std::string> ports(RunningKly& kly, const std::string& event,
                                         const std::string& key, std::size_t count) {
  std::map<std::string, std::string> found;
  while (found.size() < count) {
    const auto first = kly.await(event);
    if (!first) {
      ADD_FAILURE() << "only " << found.size() << " chips opened: " << kly.error();
      break;
    }
    found[first->value("chip", "")] = first->value(key, "");
  }
  return found;
}

// The lines the echo script prints, by what they start with.
std::map<std::string, std::string> echoed(ChildProcess& script, std::size_t lines) {
  std::map<std::string, std::string> found;
  for (std::size_t i = 0; i < lines; ++i) {
    const auto line = script.readLine(120);
    if (!line) {
      ADD_FAILURE() << "the script ended early: " << script.error();
      break;
    }
    const auto back = line->find(" back ");
    if (back == std::string::npos) {
      ADD_FAILURE() << "not an echo: " << *line;
      continue;
    }
    found[line->substr(0, line->find(' ', back + 6))] = line->substr(back + 1);
  }
  return found;
}

constexpr const char* kThreeChips = R"(
[chips.a]
to = "BX726-A"
listen = "127.0.0.1:0"

[chips.b]
to = "BX726-B"
listen = "127.0.0.1:0"

[chips.c]
to = "BX726-A"
listen = "127.0.0.1:0"
)";

class KlyGateway : public PyserialTest {};

// Three chips, each its own kly on its own simulated radio, carry 256 KiB each at the same time;
// SIGTERM then ends every chip's kly cleanly, and the gateway with 143.
TEST_F(KlyGateway, ThreeChipsCarry256KiBEachAtOnce) {
  const Folder folder;
  RunningKly kly(kFast, {"serve", "--config", folder.file("chips.toml", kThreeChips)});
  const auto urls = ports(kly, "serve", "url", 3);
  ASSERT_EQ(urls.size(), 3u);
  std::vector<std::string> arguments = {python, "-c", kEchoEverywhere};
  for (const auto& [chip, url] : urls) {
    arguments.push_back(chip + ",262144,60,");
    arguments.back() += url;
  }
  ChildProcess script(arguments);
  auto lines = echoed(script, 6);
  for (const std::string chip : {"a", "b", "c"}) {
    EXPECT_EQ(lines[chip + " back 262144"], "back 262144 262144 True") << chip;
    EXPECT_EQ(lines[chip + " back 8192"], "back 8192 8192 True") << chip;
  }
  EXPECT_EQ(script.wait(30), 0);
  for (const std::string chip : {"a", "b", "c"}) {
    EXPECT_TRUE(firstOf(kly, chip, "clientLeft")) << chip;
  }

  EXPECT_EQ(kly.end(SIGTERM), 143) << kly.error();
  for (const std::string chip : {"a", "b", "c"}) {
    EXPECT_EQ(of(kly, chip, "started").size(), 1u) << chip;
    ASSERT_EQ(of(kly, chip, "error").size(), 1u) << chip;
    EXPECT_EQ(of(kly, chip, "error")[0].value("status", 0), 143) << chip;
    ASSERT_EQ(of(kly, chip, "exited").size(), 1u) << chip;
    EXPECT_EQ(of(kly, chip, "exited")[0].value("status", 0), 143) << chip;
  }
  const json last = kly.events().back();
  EXPECT_EQ(last.value("event", ""), "error");
  EXPECT_FALSE(last.contains("chip"));
  EXPECT_EQ(last.value("status", 0), 143);
}

// One chip loses its link mid-stream and its kly connects again, while the other two carry
// their 256 KiB undisturbed: no byte of theirs lost, no event of theirs about it.
TEST_F(KlyGateway, OneChipLosingItsLinkLeavesTheOthersStreamsAlone) {
  const Folder folder;
  RunningKly kly(kFast,
                 {"serve", "--config",
                  folder.file("chips.toml", std::string(kThreeChips) + "fault = \"link-loss\"\n"
                                                                       "fault-after = 20000\n"
                                                                       "reconnect = true\n")});
  const auto urls = ports(kly, "serve", "url", 3);
  ASSERT_EQ(urls.size(), 3u);
  ChildProcess script({python, "-c", kEchoEverywhere, "a,262144,60," + urls.at("a"),
                       "b,262144,60," + urls.at("b"), "c,65536,3," + urls.at("c")});
  auto lines = echoed(script, 6);
  for (const std::string chip : {"a", "b"}) {
    EXPECT_EQ(lines[chip + " back 262144"], "back 262144 262144 True") << chip;
    EXPECT_EQ(lines[chip + " back 8192"], "back 8192 8192 True") << chip;
  }
  // Bytes on the air when c's link went are gone; c then carries on.
  EXPECT_THAT(lines["c back 65536"], ::testing::EndsWith(" False"));
  EXPECT_EQ(lines["c back 8192"], "back 8192 8192 True");
  EXPECT_EQ(script.wait(30), 0);
  EXPECT_EQ(kly.end(SIGINT), 130) << kly.error();

  EXPECT_EQ(of(kly, "c", "linkLost").size(), 1u);
  EXPECT_EQ(of(kly, "c", "reconnected").size(), 1u);
  for (const std::string chip : {"a", "b", "c"}) {
    EXPECT_EQ(of(kly, chip, "started").size(), 1u) << chip;
  }
  for (const std::string chip : {"a", "b"}) {
    EXPECT_TRUE(of(kly, chip, "linkLost").empty()) << chip;
    EXPECT_TRUE(of(kly, chip, "reconnecting").empty()) << chip;
  }
}

// A chip whose kly keeps failing at once is started again after each wait, then given up, while
// the chip beside it serves on; a gateway whose every chip is given up ends with the last one's
// status.
TEST_F(KlyGateway, AChipThatKeepsFailingIsRestartedThenGivenUpAndTheOthersServeOn) {
  const Folder folder;
  // No local address 192.0.2.1 (a documentation network): that kly cannot listen.
  const std::string failing = "[chips.bad]\nto = \"BX726-B\"\nlisten = \"192.0.2.1:2217\"\n";
  const std::string restart = "[restart]\ndelay = 0.05\nattempts = 2\n";
  {
    RunningKly kly(kFast, {"serve", "--config",
                           folder.file("chips.toml",
                                       "[chips.good]\nto = \"BX726-A\"\nlisten = "
                                       "\"127.0.0.1:0\"\n" +
                                           failing + restart)});
    ASSERT_TRUE(kly.await([](const json& e) {
      return e.value("event", "") == "exited" && e.value("chip", "") == "bad" &&
             e.value("gaveUp", false);
    }));
    const auto exits = of(kly, "bad", "exited");
    ASSERT_EQ(exits.size(), 3u);
    EXPECT_DOUBLE_EQ(exits[0].value("restartIn", 0.0), 0.05);
    EXPECT_DOUBLE_EQ(exits[1].value("restartIn", 0.0), 0.1);
    EXPECT_EQ(of(kly, "bad", "started").size(), 3u);

    const auto opened = firstOf(kly, "good", "serve");
    ASSERT_TRUE(opened) << kly.error();
    ChildProcess script(
        {python, "-c", kEchoEverywhere, "good,4096,10," + opened->value("url", "")});
    EXPECT_EQ(echoed(script, 2).at("good back 4096"), "back 4096 4096 True");
    EXPECT_EQ(script.wait(30), 0);
    EXPECT_EQ(kly.end(SIGTERM), 143);
    EXPECT_EQ(of(kly, "good", "started").size(), 1u);
  }
  RunningKly kly(kFast, {"serve", "--config", folder.file("alone.toml", failing + restart)});
  const int status = kly.end(std::nullopt);
  const auto exits = of(kly, "bad", "exited");
  ASSERT_FALSE(exits.empty());
  EXPECT_NE(status, 0);
  EXPECT_EQ(status, exits.back().value("status", -1));
  EXPECT_EQ(kly.events().back().value("event", ""), "error");
}

// kly pty for two chips: a pseudo-terminal each, reached through its own link, the chips
// following pyserial's settings and bringing every byte back; Ctrl-C removes both links.
TEST_F(KlyGateway, PtyMakesAPseudoTerminalForEachChip) {
  const Folder folder;
  const std::string linkA = folder.path("ttyA"), linkB = folder.path("ttyB");
  RunningKly kly(kFast, {"pty", "--to", "BX726-A=" + linkA, "--to", "BX726-B=" + linkB});
  const auto paths = ports(kly, "pty", "link", 2);
  EXPECT_EQ(paths, (std::map<std::string, std::string>{{"BX726-A", linkA}, {"BX726-B", linkB}}));
  ASSERT_TRUE(kly.await("connected"));
  ASSERT_TRUE(kly.await("connected"));
  ChildProcess script(
      {python, "-c", kEchoEverywhere, "A,65536,30," + linkA, "B,65536,30," + linkB});
  auto lines = echoed(script, 4);
  EXPECT_EQ(lines["A back 65536"], "back 65536 65536 True");
  EXPECT_EQ(lines["B back 65536"], "back 65536 65536 True");
  EXPECT_EQ(script.wait(30), 0);
  EXPECT_EQ(kly.end(SIGINT), 130);
  EXPECT_FALSE(fs::exists(fs::symlink_status(linkA)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linkB)));
}

// Without --json each chip's lines keep their stream with its name in front, and the gateway's
// own go to standard error.
TEST(KlyGatewayText, EveryLineSaysWhichChipItIsOf) {
  std::vector<std::string> argv = {KLY_BINARY};
  argv.insert(argv.end(), kFast.begin(), kFast.end());
  argv.insert(argv.end(), {"serve", "--to", "BX726-A=0", "--to", "BX726-B=0"});
  ChildProcess kly(argv);
  std::vector<std::string> opened = {kly.readLine(20).value_or(""), kly.readLine(20).value_or("")};
  std::sort(opened.begin(), opened.end());
  EXPECT_THAT(opened, ::testing::ElementsAre(::testing::StartsWith("BX726-A: serve: rfc2217://"),
                                             ::testing::StartsWith("BX726-B: serve: rfc2217://")));
  kly.signal(SIGTERM);
  EXPECT_EQ(kly.wait(20), 143);
  const std::string err = kly.error();
  for (const std::string chip : {"BX726-A", "BX726-B"}) {
    EXPECT_THAT(err, ::testing::HasSubstr("serve: " + chip + " started (process "));
    EXPECT_THAT(err, ::testing::HasSubstr(chip + ": kly: terminated (SIGTERM)"));
    EXPECT_THAT(err, ::testing::HasSubstr("serve: " + chip + " ended with status 143"));
  }
  EXPECT_THAT(err, ::testing::HasSubstr("kly: terminated (SIGTERM); every chip's link is closed"));
}

// Bad command lines and files end kly with status 2 and say what is wrong, before any chip
// starts.
TEST(KlyGatewayRefuses, BadChipsBeforeAnyStarts) {
  const Folder folder;
  const struct {
    const char* file;  // written to chips.toml and given with --config, unless empty
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\nbaud = \n", {}, "chips.toml:3: "},
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\nspeed = 9600\n",
       {},
       "chips.toml:3: chip 'a': kly serve has no option --speed"},
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\nfault = \"bogus\"\n",
       {},
       "chips.toml:3: chip 'a': --fault: bogus"},
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\nreconnect = \"yes\"\n",
       {},
       "chips.toml:3: chip 'a': reconnect is a flag: true or false"},
      {"[chips.a]\nlisten = true\n", {}, "chips.toml:2: chip 'a': listen takes a value"},
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\njson = true\n", {}, "json is the gateway's own"},
      {"[chips.a]\n", {}, "chip 'a' needs a listen of its own"},
      {"[chips.a]\nlisten = \"127.0.0.1:2217\"\n",
       {"--to", "BX726-B=2217"},
       "chips 'a' and 'BX726-B' both have listen 127.0.0.1:2217"},
      {"[chips.a]\nlisten = \"127.0.0.1:0\"\n", {"--to", "a=0"}, "a second chip named 'a'"},
      {"", {"--to", "=2217"}, "the chip's name is missing"},
      {"", {"--to", "BX726-A=2217", "--to", "BX726-B"}, "chip 'BX726-B' needs a listen"},
      {"", {"--config", "/nonexistent/chips.toml"}, "/nonexistent/chips.toml"},
      {"", {}, "--to or --config"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KLY_BINARY, "--json", "serve"};
    if (*c.file != '\0') {
      argv.insert(argv.end(), {"--config", folder.file("chips.toml", c.file)});
    }
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess kly(argv);
    const auto line = kly.readLine(10).value_or("");
    EXPECT_EQ(kly.wait(10), 2) << c.message;
    EXPECT_THAT(kly.error(), ::testing::HasSubstr(c.message)) << c.file;
    EXPECT_EQ(line.find("\"started\""), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kly::tool::testing
