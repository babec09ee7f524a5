#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/foundation/FileDescriptor.h"

namespace kly::tool {

// A listening TCP socket, non-blocking, for one kind of client at a time.
class TcpListener {
 public:
  // `hostAndPort` is HOST:PORT, with an IPv6 address in brackets ([::1]:2217); port 0 takes
  // any free port. Throws std::invalid_argument when the text names no such address (a port
  // above 65535, a host that does not resolve), std::runtime_error saying why it cannot listen
  // there (the port is in use ...).
  explicit TcpListener(const std::string& hostAndPort);

  int fd() const { return socket_.get(); }
  // The address it listens on, as HOST:PORT with the port it got.
  const std::string& address() const { return address_; }
  // Whether only this machine can connect.
  bool loopback() const { return loopback_; }

  struct Client {
    platform::FileDescriptor socket;  // non-blocking, with TCP_NODELAY
    std::string peer;                 // HOST:PORT
  };
  // The next waiting connection; an empty socket when none waits.
  Client accept();

 private:
  platform::FileDescriptor socket_;
  std::string address_;
  bool loopback_ = false;
};

}  // namespace kly::tool
