/*
 * Feeds the byte stream with what a program writes on the pseudo-terminal, handling settings
 * changes between the bytes.
 */
#include "tools/kly/serial/PtySource.h"

namespace kly::tool {

PtySource::PtySource(PseudoTerminal& pty, std::function<void()> settingsChanged)
    : pty_(pty), settingsChanged_(std::move(settingsChanged)) {}

ByteSource::Read PtySource::read(std::span<std::uint8_t> buffer) {
  // A settings packet carries no bytes, so returning after one would look like an empty terminal.
  while (true) {
    const auto packet = pty_.read(buffer);
    switch (packet.kind) {
      case PseudoTerminal::Packet::Kind::data:
        return {packet.size, false};
      case PseudoTerminal::Packet::Kind::settings:
        settingsChanged_();
        break;  // and read on: data may follow
      case PseudoTerminal::Packet::Kind::none:
        return {0, false};
      case PseudoTerminal::Packet::Kind::closed:
        return {0, true};
    }
  }
}

}  // namespace kly::tool
