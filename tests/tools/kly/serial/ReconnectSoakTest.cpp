// kly pty and kly serve with --reconnect on a chip that loses its link again and again: after
// every reconnection a fresh block of bytes must come back identical within a deadline. The link
// settings of each case are drawn from a seed; KLY_RECONNECT_SEED replays a run and
// KLY_RECONNECTS sets the reconnections per case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tests/support/Environment.h"
#include "tests/tools/kly/serial/RunningKly.h"

namespace kly::tool::testing {
namespace {

using Clock = std::chrono::steady_clock;
using platform::FileDescriptor;

constexpr std::uint64_t kSeed = 2217;
constexpr std::uint64_t kReconnectsPerCase = 25;
constexpr std::size_t kMarker = 16;
constexpr std::size_t kFillerPiece = 256;
constexpr std::size_t kBlockMost = 2048;
constexpr double kBlockDeadline = 10;
constexpr double kReconnectDeadline = 20;

struct LinkCase {
  bool serve = false;
  int mtu = 247;
  int latencyMs = 0;
  int drainRate = 4000;
  std::size_t lossEvery = 8192;  // data bytes each link carries before it is lost
  bool fastUart = true;          // 921600 baud, else 115200: slower than most links
  // What the client keeps on its way while it feeds the link to its next loss: more than the
  // chip's serial buffer fills it on a link faster than the UART. It is also the most the lost
  // link leaves for the next one, so the fresh block never meets the next loss.
  std::size_t fillerOut = 1024;
};

LinkCase drawCase(std::uint64_t seed, int index) {
  std::mt19937_64 random(seed * 1000 + static_cast<std::uint64_t>(index));
  LinkCase c;
  c.serve = index % 2 == 1;
  c.mtu = std::uniform_int_distribution<int>(20, 517)(random);
  c.latencyMs = std::uniform_int_distribution<int>(0, 5)(random);
  const int drains[] = {400, 4000, 100000};
  c.drainRate = drains[std::uniform_int_distribution<int>(0, 2)(random)];
  c.fastUart = std::bernoulli_distribution(0.5)(random);
  c.fillerOut = std::bernoulli_distribution(0.5)(random) ? 6144 : 1024;
  c.lossEvery = std::uniform_int_distribution<std::size_t>(12000, 20000)(random);
  return c;
}

std::string describe(const LinkCase& c) {
  return std::string(c.serve ? "serve" : "pty") + " mtu " + std::to_string(c.mtu) + " latency " +
         std::to_string(c.latencyMs) + " ms drain " + std::to_string(c.drainRate) + " loss every " +
         std::to_string(c.lossEvery) + (c.fastUart ? " baud 921600" : " baud 115200") + " filler " +
         std::to_string(c.fillerOut);
}

FileDescriptor openPty(const std::string& path, bool fastUart) {
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  termios t{};
  if (fd && ::tcgetattr(fd.get(), &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, fastUart ? B921600 : B115200);
    ::tcsetattr(fd.get(), TCSANOW, &t);
  }
  return fd;
}

FileDescriptor connectTo(const std::string& url) {
  const std::string address = url.substr(std::string("rfc2217://").size());
  const auto colon = address.rfind(':');
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints,
                    &found) != 0) {
    return FileDescriptor();
  }
  FileDescriptor fd(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd && ::connect(fd.get(), found->ai_addr, found->ai_addrlen) != 0) {
    fd = FileDescriptor();
  }
  ::freeaddrinfo(found);
  if (fd) {
    ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
  }
  return fd;
}

// The client's end: writes what it can, reads what came.
class Client {
 public:
  explicit Client(FileDescriptor fd) : fd_(std::move(fd)) {}
  bool ok() const { return static_cast<bool>(fd_); }

  // Writes what the end takes now of `out` from `written`.
  void push(const std::vector<std::uint8_t>& out, std::size_t& written) {
    while (written < out.size()) {
      const ssize_t put = ::write(fd_.get(), out.data() + written, out.size() - written);
      if (put <= 0) {
        return;
      }
      written += static_cast<std::size_t>(put);
    }
  }
  // Waits a little for bytes and appends them to `in`.
  void pull(std::vector<std::uint8_t>& in) {
    pollfd ready{fd_.get(), POLLIN, 0};
    if (::poll(&ready, 1, 2) <= 0) {
      return;
    }
    std::uint8_t buffer[8192];
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got > 0) {
      in.insert(in.end(), buffer, buffer + got);
    }
  }

 private:
  FileDescriptor fd_;
};

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class ReconnectSoak : public ::testing::TestWithParam<int> {};

TEST_P(ReconnectSoak, AFreshBlockComesBackAfterEveryReconnection) {
  const std::uint64_t seed = testing_support::numberFromEnvironment("KLY_RECONNECT_SEED", kSeed);
  const std::uint64_t reconnects =
      testing_support::numberFromEnvironment("KLY_RECONNECTS", kReconnectsPerCase);
  const LinkCase link = drawCase(seed, GetParam());
  std::printf("[reconnect soak] seed %lu, %lu reconnections, %s\n", seed, reconnects,
              describe(link).c_str());
  std::mt19937_64 random(seed ^ static_cast<std::uint64_t>(GetParam()));

  const std::vector<std::string> options = {"--mtu",         std::to_string(link.mtu),
                                            "--latency",     std::to_string(link.latencyMs),
                                            "--drain-rate",  std::to_string(link.drainRate),
                                            "--fault",       "link-loss",
                                            "--fault-after", std::to_string(link.lossEvery),
                                            "--fault-repeat"};
  const std::vector<std::string> command =
      link.serve ? std::vector<std::string>{"serve",
                                            "--to",
                                            "BX726-A",
                                            "--listen",
                                            "127.0.0.1:0",
                                            "--baud",
                                            link.fastUart ? "921600" : "115200",
                                            "--reconnect"}
                 : std::vector<std::string>{"pty", "--to", "BX726-A", "--reconnect"};
  RunningKly kly(options, command);
  ASSERT_TRUE(kly.await("connected"));
  Client client(link.serve ? connectTo(kly.first().value("url", ""))
                           : openPty(kly.first().value("path", ""), link.fastUart));
  ASSERT_TRUE(client.ok()) << kly.first().dump();

  std::uint64_t stalls = 0;
  std::uint64_t done = 0;
  std::vector<std::uint8_t> in;
  for (std::uint64_t cycle = 0; cycle <= reconnects && stalls == 0; ++cycle) {
    // A fresh block: a marker to find it behind what the last link left, then its bytes.
    std::vector<std::uint8_t> block(
        kMarker + std::uniform_int_distribution<std::size_t>(64, kBlockMost)(random));
    for (auto& byte : block) {
      byte = static_cast<std::uint8_t>(random());
    }
    std::size_t written = 0;
    bool back = false;
    const auto start = Clock::now();
    while (!back && since(start) < kBlockDeadline) {
      client.push(block, written);
      client.pull(in);
      const auto at = std::search(in.begin(), in.end(), block.begin(), block.begin() + kMarker);
      if (at != in.end() && static_cast<std::size_t>(in.end() - at) >= block.size()) {
        ASSERT_TRUE(std::equal(block.begin(), block.end(), at))
            << "cycle " << cycle << ": the block came back different";
        back = true;
      }
    }
    if (!back) {
      ++stalls;
      ADD_FAILURE() << "cycle " << cycle << ": " << block.size() << " bytes sent, " << in.size()
                    << " read, no block back within " << kBlockDeadline
                    << " s; kly: " << kly.error();
      break;
    }
    in.clear();
    if (cycle == reconnects) {
      break;
    }
    // Feed the link until it is lost and made again.
    std::vector<std::uint8_t> filler(kFillerPiece, 0x55);
    std::size_t sent = 0;
    std::size_t fillerWritten = filler.size();
    const auto feeding = Clock::now();
    bool reconnected = false;
    while (!reconnected && since(feeding) < kReconnectDeadline) {
      if (fillerWritten == filler.size() && sent < in.size() + link.fillerOut) {
        fillerWritten = 0;
        sent += filler.size();
      }
      client.push(filler, fillerWritten);
      client.pull(in);
      reconnected = kly.await("reconnected", 0.0001).has_value();
    }
    if (!reconnected) {
      ++stalls;
      ADD_FAILURE() << "cycle " << cycle << ": the link was not lost and made again within "
                    << kReconnectDeadline << " s (" << sent << " bytes fed, " << in.size()
                    << " back); kly: " << kly.error();
      break;
    }
    in.clear();
    ++done;
  }
  std::printf("[reconnect soak] %lu reconnections, %lu stalls\n", done, stalls);
  EXPECT_EQ(stalls, 0u);
  EXPECT_EQ(kly.end(SIGTERM), 143) << kly.error();
  // The chip loops back only what it was handed: chunks queued when a link went are counted
  // on the link that carries them. The error object that ends kly carries the counts.
  const auto ended = named(kly.events(), "error");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_LE(ended[0].value("receivedOnFFF1", 0u), ended[0].value("handedToLink", 0u))
      << ended[0].dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconnectSoak, ::testing::Range(0, 8));

}  // namespace
}  // namespace kly::tool::testing
