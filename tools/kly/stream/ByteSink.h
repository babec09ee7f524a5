#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kly::tool {

// Where the bytes from FFF1 go: standard output, and for the serial-port commands a
// pseudo-terminal or a socket. Written on the main loop and never waiting: a sink takes the
// bytes and delivers them at its own pace. While its backlog is above its limit the byte stream
// holds its source, so a chip that echoes is sent no faster than the sink takes the echo.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes the bytes of one value from FFF1.
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes taken and not delivered yet.
  virtual std::size_t backlog() const = 0;
  // The backlog above which the stream holds its source.
  virtual std::size_t limit() const = 0;
  // `wake` is called, from any thread, when the backlog has fallen or delivery has failed.
  virtual void setWake(std::function<void()> wake) = 0;
  // Throws ToolFailure once delivery has failed.
  virtual void check() const = 0;
};

}  // namespace kly::tool
