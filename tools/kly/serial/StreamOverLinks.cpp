#include "tools/kly/serial/StreamOverLinks.h"

#include <vector>

namespace kly::tool {

StreamCounts streamOverLinks(BridgeSession& session, ByteSource& source, ByteSink& sink,
                             const ByteStream::Settings& settings,
                             const std::function<void()>& relink) {
  StreamCounts total;
  const auto add = [&total](const StreamCounts& counts) {
    if (counts.askedToAcknowledge) {
      total.askedToAcknowledge = *counts.askedToAcknowledge > 0
                                     ? total.handed + *counts.askedToAcknowledge
                                     : total.askedToAcknowledge.value_or(0);
    }
    total.handed += counts.handed;
    total.acknowledged += counts.acknowledged;
    total.received += counts.received;
  };
  std::vector<std::uint8_t> unsent;
  while (true) {
    ByteStream stream(session, source, settings);
    stream.setSink(&sink);
    stream.sendFirst(std::move(unsent));
    try {
      stream.run();
      add(stream.counts());
      return total;
    } catch (const ToolFailure& failure) {
      add(stream.counts());
      if (failure.status() != ExitStatus::linkLost || !relink) {
        throw failure.withCounts(total, true);
      }
      const auto left = stream.unsent();
      unsent.assign(left.begin(), left.end());
    }
    relink();
  }
}

}  // namespace kly::tool
