/*
 * Opens a listening TCP socket from a HOST:PORT text and hands out its connections. The
 * constructor splits and checks the text, resolves the host, and keeps the first resolved address
 * that can be bound and listened on. It then asks the system what was really bound, from which the
 * printable address and the loopback flag are derived. accept() describes peers in the same form.
 */
#include "tools/kly/ends/TcpListener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kly::tool {

namespace {

struct HostPort {
  std::string host;
  std::string port;
};

constexpr unsigned long kLastPort = 65535;

// The last colon separates the port, so those within an IPv6 address stay in the host:
// "[::1]:2217" gives "::1" and "2217".
HostPort split(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) {
    throw std::invalid_argument("--listen " + text + ": give HOST:PORT");
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // Checked here: the resolver takes any number and keeps its low 16 bits.
  const std::string port = text.substr(colon + 1);
  // At most five digits keeps std::stoul from overflowing, and split() has already refused an
  // empty port. "99999" gets past this test and fails the range check.
  const bool digits =
      port.size() <= 5 && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoul(port) > kLastPort) {
    throw std::invalid_argument("--listen " + text + ": the port is a number from 1 to " +
                                std::to_string(kLastPort) + " (0: any free port)");
  }
  return {host, port};
}

std::string describe(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "";
  std::uint16_t port = 0;
  std::string text;
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
    // Brackets keep the address's own colons apart from the one before the port.
    text.append("[").append(host).append("]");
  } else {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
    text.append(host);
  }
  return text.append(":").append(std::to_string(port));
}

bool isLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    // ::ffff:127.x.y.z is IPv4's loopback, reached through an IPv6 socket.
    return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) ||
           (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127);
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

TcpListener::TcpListener(const std::string& hostAndPort) {
  const auto [host, port] = split(hostAndPort);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    const std::string why = "--listen " + hostAndPort + ": " + ::gai_strerror(error);
    // These errors blame the text itself; other resolver errors become a runtime_error.
    if (error == EAI_NONAME || error == EAI_SERVICE || error == EAI_FAMILY) {
      throw std::invalid_argument(why);
    }
    throw std::runtime_error(why);
  }
  std::string why = "no address";
  // Stops at the first address that works, so a name with both an IPv6 and an IPv4 address is
  // served on one of them. If none works, `why` holds the last failure.
  for (const addrinfo* a = found; a != nullptr && !socket_; a = a->ai_next) {
    platform::FileDescriptor s(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    const int on = 1;
    // SO_REUSEADDR has to be set before bind; it allows listening again while old connections on
    // the port linger in TIME_WAIT.
    if (s && ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(s.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(s.get(), 4) == 0) {
      socket_ = std::move(s);
    } else {
      // errno is read before `s` goes out of scope, as closing the socket could change it.
      why = errno == EADDRINUSE ? "the port is in use" : std::strerror(errno);
    }
  }
  ::freeaddrinfo(found);
  if (!socket_) {
    throw std::runtime_error("--listen " + hostAndPort + ": " + why);
  }
  // With port 0 the system picks the port, so the address is read back from the socket.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&bound), &size);
  address_ = describe(bound);
  loopback_ = isLoopback(bound);
}

TcpListener::Client TcpListener::accept() {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so the flags are
  // given again.
  Client client{
      platform::FileDescriptor(::accept4(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &size,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC)),
      ""};
  // Whatever makes accept4 fail, the caller gets an empty socket and an empty peer, not an
  // exception.
  if (client.socket) {
    const int on = 1;
    ::setsockopt(client.socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client.peer = describe(peer);
  }
  return client;
}

}  // namespace kly::tool
