/*
 * Opens real sockets to check how TcpListener reads its address text, reports what it bound and
 * accepts clients. Where a listener must succeed the test asks for port 0, so the system picks a
 * free port and the real number is read back from address().
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tools/kly/ends/TcpListener.h"

namespace kly::tool {
namespace {

TEST(TcpListener, TellsItsAddressAndWhetherOnlyThisMachineReachesIt) {
  const struct {
    const char* listen;
    const char* prefix;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:0", "127.0.0.1:", true},
      {"localhost:0", "127.0.0.1:", true},
      {"0.0.0.0:0", "0.0.0.0:", false},
      {"[::ffff:127.0.0.1]:0", "[::ffff:127.0.0.1]:", true},
  };
  for (const auto& c : cases) {
    const TcpListener listener(c.listen);
    EXPECT_TRUE(listener.address().starts_with(c.prefix)) << listener.address();
    // A port still 0 would mean the request was echoed instead of the port the system bound.
    EXPECT_NE(listener.address(), std::string(c.prefix) + "0");
    EXPECT_EQ(listener.loopback(), c.loopback) << c.listen;
  }
}

// Text that names no address is the command line's fault; a port taken is not.
TEST(TcpListener, RefusesAnAddressItCannotBeAndTellsAPortInUseApart) {
  // 67753 is 65536 + 2217 and 4294967297 is 2^32 + 1, so cut to 16 bits they would pass as ports
  // 2217 and 1.
  for (const char* bad :
       {"2217", "127.0.0.1:", "no-such-host.invalid:2217", "127.0.0.1:http", "127.0.0.1:65536",
        "127.0.0.1:67753", "127.0.0.1:4294967297", "127.0.0.1:-1", "127.0.0.1:+80", "[::1:80"}) {
    EXPECT_THROW(TcpListener{bad}, std::invalid_argument) << bad;
  }
  const TcpListener taken("127.0.0.1:0");
  try {
    const TcpListener again(taken.address());
    ADD_FAILURE() << "listened twice on " << taken.address();
  } catch (const std::invalid_argument&) {
    ADD_FAILURE() << "a port in use is no bad command line";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
  }
}

TEST(TcpListener, AcceptsWaitingClientsWithoutBlocking) {
  TcpListener listener("127.0.0.1:0");
  // Nobody has connected yet, so accept() must return at once with an empty socket.
  EXPECT_FALSE(listener.accept().socket);
  const platform::FileDescriptor client(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(
      std::stoi(listener.address().substr(listener.address().rfind(':') + 1))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes the connection in the listen queue, so connect() has returned before
  // accept() is called and one thread can play both sides.
  const auto accepted = listener.accept();
  EXPECT_TRUE(accepted.socket);
  EXPECT_TRUE(accepted.peer.starts_with("127.0.0.1:")) << accepted.peer;
}

}  // namespace
}  // namespace kly::tool
