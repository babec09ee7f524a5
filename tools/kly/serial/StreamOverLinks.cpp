/*
 * Keeps a single ByteStream through all the links, so its pending bytes and counts survive each
 * loss and the next run() continues from them.
 */
#include "tools/kly/serial/StreamOverLinks.h"

namespace kly::tool {

StreamCounts streamOverLinks(BridgeSession& session, ByteSource& source, ByteSink& sink,
                             const ByteStream::Settings& settings,
                             const std::function<void()>& relink) {
  ByteStream stream(session, source, settings);
  stream.setSink(&sink);
  while (true) {
    // The outer try covers relink() as well, so its failures also carry the counts.
    try {
      try {
        stream.run();
        return stream.counts();
      } catch (const ToolFailure& failure) {
        if (failure.status() != ExitStatus::linkLost || !relink) {
          throw;
        }
      }
      relink();
    } catch (const ToolFailure& failure) {
      throw failure.withCounts(stream.counts(), true);
    }
  }
}

}  // namespace kly::tool
