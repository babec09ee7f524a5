#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kly::tool {

// Where the bytes for the chip come from: a file, standard input, a pipe, a FIFO, and for the
// serial-port commands a pseudo-terminal or a socket. The byte stream reads it on the main loop,
// a piece at a time and only while it has room, so a source is never read whole into memory.
class ByteSource {
 public:
  struct Read {
    std::size_t bytes = 0;  // bytes put into the buffer
    bool ended = false;     // no more will come
    // Drop what was read before and not handed to the link yet (a client's purge).
    bool discardEarlier = false;
  };

  virtual ~ByteSource() = default;

  // What is there now, up to the buffer's size; never waits. Nothing and not ended: the stream
  // waits for readyFd() (or for ByteStream::wake). Throws ToolFailure on a read error.
  virtual Read read(std::span<std::uint8_t> buffer) = 0;
  // A descriptor that polls readable when read() has something (or the end); -1 when read()
  // never has to wait, as for a regular file.
  virtual int readyFd() const { return -1; }
  // The source as messages name it ("data.bin", "standard input").
  virtual std::string name() const = 0;
  // A path from which the same bytes can be read again from the start (a regular file), for
  // checking what comes back without keeping a copy.
  virtual std::optional<std::string> rereadablePath() const { return std::nullopt; }
  // The number of bytes, when known before the end.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
};

}  // namespace kly::tool
