#pragma once

#include <functional>

#include "tools/kly/cli/StreamCounts.h"
#include "tools/kly/stream/ByteStream.h"

namespace kly::tool {

class ByteSink;
class ByteSource;

// Runs a byte stream from `source` to `sink` on the session's link until the source ends. When
// the link is lost and `relink` is given, it is called to make the link again, and the stream
// goes on with what the lost link had not carried; otherwise the loss ends it. Returns the
// counts over every link; a failure carries them too.
StreamCounts streamOverLinks(BridgeSession& session, ByteSource& source, ByteSink& sink,
                             const ByteStream::Settings& settings,
                             const std::function<void()>& relink);

}  // namespace kly::tool
