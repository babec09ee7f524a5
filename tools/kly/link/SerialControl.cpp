/*
 * Sends the commands for the UART's settings and the modem lines, and matches the chip's replies
 * to them. apply() queues a frame with a callback, in one queue per reply type. The front request
 * is written and timed by startNext(), and stays in flight until finish() pops it, answers it and
 * starts the next. A reply, a deadline or a missing link leads to finish(), while linkEnded()
 * fails everything that waits. applyNow() wraps the same path in a wait on the main loop.
 */
#include "tools/kly/link/SerialControl.h"

#include <algorithm>
#include <cstdio>

#include "KLYBLELibrary/ByteUtils.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/StreamEvents.h"

namespace kly::tool {

namespace {

constexpr std::uint8_t kSerialReply = 0x86;
constexpr std::uint8_t kModemReply = 0x87;
// Overdue frames remembered per type; a chip that never answers does not make the list grow.
constexpr std::size_t kOverdueKept = 4;

std::string typeName(std::uint8_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", type);
  return text;
}

// Whether `reply` confirms exactly what `frame` asked: a reply repeats its command's payload.
bool repeats(const platform::ByteData& reply, const platform::ByteData& frame) {
  // The first four bytes and the last are left out: of a 10-byte frame, bytes 4 to 8 are compared.
  // std::equal() reads as many bytes of the frame as of the reply, so the sizes are compared
  // first.
  return reply.size() == frame.size() &&
         std::equal(reply.begin() + 4, reply.end() - 1, frame.begin() + 4);
}

std::string secondsText(platform::Duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

// What the chip confirmed, or the failure: a damaged reply, or one with other settings.
template <typename Settings>
void answerWith(const SerialControl::Done<Settings>& done, const Settings& asked, std::uint8_t type,
                std::optional<Settings> (*parse)(const platform::ByteData&),
                const std::optional<platform::ByteData>& reply,
                const std::optional<ToolFailure>& failure) {
  if (failure) {
    done(std::nullopt, failure);
    return;
  }
  const auto confirmed = parse(*reply);
  if (!confirmed) {
    done(std::nullopt, ToolFailure(ExitStatus::noReply, "the reply " + typeName(type) + " " +
                                                            ByteUtils::convertDataToHexStr(*reply) +
                                                            " has a wrong checksum"));
  } else if (!(*confirmed == asked)) {
    done(std::nullopt,
         ToolFailure(ExitStatus::noReply, "the chip confirmed " + describe(*confirmed) +
                                              " instead of " + describe(asked)));
  } else {
    done(confirmed, std::nullopt);
  }
}

// Turns a callback request into a blocking call. The answer exists before start() runs, since with
// no link the callback can come before start() returns. A request third in its queue may need
// three reply deadlines, 3 x 6.4 s = 19.2 s on a real link, so no single timeout would fit the
// wait.
template <typename Settings>
Settings waitForAnswer(BridgeSession& session,
                       const std::function<void(SerialControl::Done<Settings>)>& start) {
  // Shared with the request, which may be answered after an interrupted wait has left.
  struct Answer {
    std::optional<Settings> confirmed;
    std::optional<ToolFailure> failure;
    bool given = false;
  };
  const auto answer = std::make_shared<Answer>();
  start([answer](const std::optional<Settings>& confirmed,
                 const std::optional<ToolFailure>& failure) {
    answer->confirmed = confirmed;
    answer->failure = failure;
    answer->given = true;
  });
  // The request's own deadline ends the wait.
  session.waitFor([&] { return answer->given; }, platform::Duration::max());
  if (answer->failure) {
    throw *answer->failure;
  }
  return *answer->confirmed;
}

}  // namespace

SerialControl::SerialControl(BridgeSession& session) : session_(session) {}

SerialControl::~SerialControl() {
  // Deadline timers capture this, so none may outlive the object. Requests still queued are
  // dropped without an answer.
  platform::RunLoop::main().cancelAll(this);
}

void SerialControl::apply(const SerialParameters& parameters, Done<SerialParameters> done) {
  enqueue(kSerialReply, {frameFor(parameters), [this, parameters, done = std::move(done)](
                                                   const auto& reply, const auto& failure) {
                           answerWith<SerialParameters>(
                               [&](const auto& confirmed, const auto& error) {
                                 if (confirmed) {
                                   // The new speed is in place before the callbacks run, so a wait
                                   // they start counts on it: LinkTiming works out drain times
                                   // from this baud rate.
                                   session_.timing().setSerial(*confirmed);
                                   if (auto* events = session_.events()) {
                                     events->serialConfirmed(*confirmed);
                                   }
                                 }
                                 done(confirmed, error);
                               },
                               parameters, kSerialReply, &serialReply, reply, failure);
                         }});
}

void SerialControl::apply(const ModemLines& lines, Done<ModemLines> done) {
  enqueue(kModemReply, {frameFor(lines), [this, lines, done = std::move(done)](
                                             const auto& reply, const auto& failure) {
                          answerWith<ModemLines>(
                              [&](const auto& confirmed, const auto& error) {
                                if (confirmed) {
                                  if (auto* events = session_.events()) {
                                    events->modemLinesConfirmed(*confirmed);
                                  }
                                }
                                done(confirmed, error);
                              },
                              lines, kModemReply, &modemReply, reply, failure);
                        }});
}

SerialParameters SerialControl::applyNow(const SerialParameters& parameters) {
  return waitForAnswer<SerialParameters>(
      session_, [&](Done<SerialParameters> done) { apply(parameters, std::move(done)); });
}

ModemLines SerialControl::applyNow(const ModemLines& lines) {
  return waitForAnswer<ModemLines>(session_,
                                   [&](Done<ModemLines> done) { apply(lines, std::move(done)); });
}

SerialControl::Queue& SerialControl::queueFor(std::uint8_t replyType) {
  // Two queues let one command of each kind be in flight at once, as the reply types tell them
  // apart.
  return replyType == kSerialReply ? serial_ : modem_;
}

std::deque<platform::ByteData>& SerialControl::overdueFor(std::uint8_t replyType) {
  return replyType == kSerialReply ? overdueSerial_ : overdueModem_;
}

void SerialControl::enqueue(std::uint8_t replyType, Request request) {
  Queue& queue = queueFor(replyType);
  queue.push_back(std::move(request));
  if (queue.size() == 1) {
    startNext(replyType);
  }
}

void SerialControl::startNext(std::uint8_t replyType) {
  Queue& queue = queueFor(replyType);
  // An answer may apply settings again: that request is started by enqueue() and must not be
  // started (sent, timed) a second time when finish() goes on.
  if (queue.empty() || queue.front().timer != 0) {
    return;
  }
  Request& request = queue.front();
  const auto& peripheral = session_.peripheral();
  // With no link, finish() calls back into startNext(), so the queued requests fail one after
  // another and none is left behind.
  if (!peripheral || !session_.controlChannel()) {
    finish(replyType, std::nullopt, ToolFailure(ExitStatus::linkLost, "no link to the chip"));
    return;
  }
  const auto deadline = session_.timing().reply();
  // Set before the frame is written, because a nonzero timer marks the front request as started.
  request.timer = platform::RunLoop::main().schedule(
      deadline,
      [this, replyType, deadline] {
        // The front is still the request this timer was set for, since taking one off the queue
        // cancels its timer. This timer has fired, so 0 keeps finish() from cancelling it.
        Request& overdue = queueFor(replyType).front();
        overdue.timer = 0;
        auto& overdueFrames = overdueFor(replyType);
        // Remembered before finish() moves the request away, so that replyReceived() can tell a
        // late reply. A fifth frame pushes out the oldest.
        overdueFrames.push_back(overdue.frame);
        if (overdueFrames.size() > kOverdueKept) {
          overdueFrames.pop_front();
        }
        finish(
            replyType, std::nullopt,
            ToolFailure(ExitStatus::noReply, "reply " + typeName(replyType) +
                                                 " not received within " + secondsText(deadline)));
      },
      this);
  peripheral->writeValue(request.frame, session_.controlChannel(),
                         platform::CBCharacteristicWriteType::withResponse);
}

void SerialControl::finish(std::uint8_t replyType, const std::optional<platform::ByteData>& reply,
                           const std::optional<ToolFailure>& failure) {
  Queue& queue = queueFor(replyType);
  // Taken off the queue before the answer runs, because the callback may call apply() and change
  // the queue.
  Request request = std::move(queue.front());
  queue.pop_front();
  if (request.timer != 0) {
    platform::RunLoop::main().cancel(request.timer);
  }
  request.answer(reply, failure);
  startNext(replyType);
}

void SerialControl::replyReceived(const platform::ByteData& reply) {
  const std::uint8_t type = reply.front();
  Queue& queue = queueFor(type);
  // The late reply to a request that has failed already: no answer to the one waiting now.
  auto& overdue = overdueFor(type);
  const auto late =
      std::ranges::find_if(overdue, [&](const auto& frame) { return repeats(reply, frame); });
  // The payload decides. Say a request for 9600 baud timed out and one for 115200 waits: a reply
  // repeating 9600 is late, and the wait goes on. Had both asked for 9600, the reply would answer
  // the waiting one.
  const bool lateReply =
      late != overdue.end() && (queue.empty() || !repeats(reply, queue.front().frame));
  if (lateReply) {
    overdue.erase(late);
  }
  if (type == kModemReply && modem_.empty()) {
    // Not ours: the manager's own modem-line command, sent when it found FFF3.
    if (const auto lines = modemReply(reply); lines && session_.events()) {
      session_.events()->modemLinesConfirmed(*lines);
    }
    return;
  }
  // A reply that repeats neither an overdue frame nor the front one still finishes the front
  // request, and answerWith() reports the difference. It is stored first, so the callback can read
  // it through lastReply().
  if (!lateReply && !queue.empty()) {
    (type == kSerialReply ? serialReply_ : modemReply_) = reply;
    finish(type, reply, std::nullopt);
  }
}

const std::optional<platform::ByteData>& SerialControl::lastReply(std::uint8_t replyType) const {
  // Holds the last reply given to a request, even one that answerWith() rejected, and is kept when
  // the link ends.
  return replyType == kSerialReply ? serialReply_ : modemReply_;
}

void SerialControl::linkEnded(const ToolFailure& failure) {
  // Frames overdue on this link must not swallow matching replies that come over the next one.
  overdueSerial_.clear();
  overdueModem_.clear();
  for (const std::uint8_t type : {kSerialReply, kModemReply}) {
    // Checked anew each round, since an answer may queue another request. That one either fails in
    // startNext() for want of a link or is drained here.
    while (!queueFor(type).empty()) {
      Queue& queue = queueFor(type);
      Request request = std::move(queue.front());
      queue.pop_front();
      if (request.timer != 0) {
        platform::RunLoop::main().cancel(request.timer);
      }
      request.answer(std::nullopt, failure);
    }
  }
}

}  // namespace kly::tool
