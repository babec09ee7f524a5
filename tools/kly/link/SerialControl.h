#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

class BridgeSession;

// The chip's serial port through the control frames on FFF3. Applying settings sends their
// frame, waits for the reply of its type and hands over what the chip confirmed, or a failure
// (status 11) when the reply never comes, is damaged or confirms something else. One request of
// each type is out at a time; later ones wait their turn. A reply that comes after its request's
// deadline answers no later request. Main loop only.
class SerialControl {
 public:
  template <typename Settings>
  using Done = std::function<void(const std::optional<Settings>& confirmed,
                                  const std::optional<ToolFailure>& failure)>;

  explicit SerialControl(BridgeSession& session);
  ~SerialControl();
  SerialControl(const SerialControl&) = delete;
  SerialControl& operator=(const SerialControl&) = delete;

  void apply(const SerialParameters& parameters, Done<SerialParameters> done);
  void apply(const ModemLines& lines, Done<ModemLines> done);
  // The same for a command that waits: runs the main loop until the answer; throws the failure.
  SerialParameters applyNow(const SerialParameters& parameters);
  ModemLines applyNow(const ModemLines& lines);

  // The last reply of that type (0x86, 0x87) that answered a request.
  const std::optional<platform::ByteData>& lastReply(std::uint8_t replyType) const;

  // From the session: a 0x86 or 0x87 packet on FFF3, and the end of the link.
  void replyReceived(const platform::ByteData& reply);
  void linkEnded(const ToolFailure& failure);

 private:
  struct Request {
    platform::ByteData frame;
    std::function<void(const std::optional<platform::ByteData>& reply,
                       const std::optional<ToolFailure>& failure)>
        answer;
    platform::RunLoop::TimerId timer = 0;
  };
  using Queue = std::deque<Request>;

  Queue& queueFor(std::uint8_t replyType);
  std::deque<platform::ByteData>& overdueFor(std::uint8_t replyType);
  void enqueue(std::uint8_t replyType, Request request);
  void startNext(std::uint8_t replyType);
  void finish(std::uint8_t replyType, const std::optional<platform::ByteData>& reply,
              const std::optional<ToolFailure>& failure);

  BridgeSession& session_;
  Queue serial_;  // answered by 0x86
  Queue modem_;   // answered by 0x87
  // Frames whose deadline has passed: their replies may still come, and answer no later request.
  std::deque<platform::ByteData> overdueSerial_, overdueModem_;
  std::optional<platform::ByteData> serialReply_, modemReply_;
};

}  // namespace kly::tool
