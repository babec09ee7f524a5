/*
 * Turns one client's socket into both ends of a byte stream, with server_ translating in between.
 * read() hands received bytes to server_, which calls back through Port to fill the read's buffer,
 * change the chip's settings or purge. In the other direction write() and modemStatus() feed
 * server_, queueOutput() collects its output as segments, and Writer sends them when the socket
 * has room. ended_ concerns the client's sending and dead_ the delivery to it, so one can be set
 * without the other. This state has no lock and relies on the main loop.
 */
#include "tools/kly/serial/ServeConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "KLYBLELibrary/ModemNotifyItem.h"
#include "tools/kly/serial/ChipPort.h"
#include "tools/kly/serial/PortEvents.h"

namespace kly::tool {

namespace {

constexpr const char* kSignature = "kly serve";

}  // namespace

// The server's side of the port: data into the read under way, settings to the chip.
class ServeConnection::Port final : public ComPortServer::Port {
 public:
  explicit Port(ServeConnection& connection) : c_(connection) {}

  void write(std::span<const std::uint8_t> data) override {
    // The server never gives more data than it was given, so it fits the read's buffer.
    const std::size_t size = std::min(data.size(), c_.target_.size() - c_.targetUsed_);
    std::copy_n(data.begin(), size,
                c_.target_.begin() + static_cast<std::ptrdiff_t>(c_.targetUsed_));
    c_.targetUsed_ += size;
  }
  void apply(const PortControl& wanted) override { c_.chip_.apply(wanted); }
  // Each direction has its own store: receive drops data queued for the client, transmit drops
  // data on its way to the chip. If one read brings 100 data bytes, a transmit purge and 20 more,
  // the count returns to 0 and the read gives 20 bytes, with discardEarlier set for those of
  // previous reads.
  void purge(bool receive, bool transmit) override {
    if (receive) {
      c_.dropQueuedData();
    }
    if (transmit) {
      c_.targetUsed_ = 0;
      c_.discardEarlier_ = true;
    }
  }
  void suspendOutput(bool suspended) override { c_.suspended_ = suspended; }
  void log(const std::string& line) override { c_.notices_.notice(line); }

 private:
  ServeConnection& c_;
};

// Writes to the client whenever the socket takes more.
class ServeConnection::Writer final : public platform::RunLoop::Source {
 public:
  explicit Writer(ServeConnection& connection) : c_(connection) {
    platform::RunLoop::main().addSource(*this);
  }
  ~Writer() override { platform::RunLoop::main().removeSource(*this); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool dispatch() override { return c_.writeSome(); }
  Wait wait() const override {
    // With nothing to send, a wait for POLLOUT would end at once on a writable socket and keep the
    // main loop spinning.
    if (c_.queued_ == 0 || c_.suspended_ || c_.dead_) {
      return {};
    }
    return {c_.socket_.get(), POLLOUT, std::nullopt};
  }

 private:
  ServeConnection& c_;
};

ServeConnection::ServeConnection(platform::FileDescriptor socket, std::string peer, ChipPort& chip,
                                 PortEvents& events, std::function<void()> ended,
                                 std::optional<platform::Duration> idleLimit)
    : socket_(std::move(socket)),
      peer_(std::move(peer)),
      chip_(chip),
      events_(events),
      notices_(
          [this](const std::string& line) { events_.notice("client " + peer_ + ": " + line); }),
      onEnded_(std::move(ended)),
      port_(std::make_unique<Port>(*this)),
      server_(*port_, chip.held(), kSignature),
      writer_(std::make_unique<Writer>(*this)),
      idleLimit_(idleLimit),
      lastHeard_(platform::RunLoop::main().clock().now()) {
  if (idleLimit_) {
    platform::RunLoop::main().schedule(
        *idleLimit_, [this] { checkIdle(); }, this);
  }
  // The server is told the settings the chip holds even after a failure, so its answer rests on
  // those and not on the ones asked for. A lost link gives no notice here.
  chip_.setSettled([this](const PortControl& held, const std::optional<ToolFailure>& failure) {
    if (failure && failure->status() != ExitStatus::linkLost) {
      events_.notice("the chip did not take the settings of client " + peer_ + ": " +
                     failure->message());
    }
    server_.settingsApplied(held);
    queueOutput(false);
  });
}

ServeConnection::~ServeConnection() {
  // The idle check and the chip's callback both capture this, so neither may remain after
  // destruction.
  platform::RunLoop::main().cancelAll(this);
  chip_.setSettled({});
}

void ServeConnection::checkIdle() {
  if (ended_) {
    return;
  }
  const auto now = platform::RunLoop::main().clock().now();
  // Reads only move lastHeard_; the timer is not restarted for them. With a limit of 60 s and the
  // last bytes at 45 s, the check at 60 s finds 15 s of silence and schedules the next one 45 s
  // later, at 105 s.
  if (now - lastHeard_ < *idleLimit_) {
    platform::RunLoop::main().schedule(
        lastHeard_ + *idleLimit_ - now, [this] { checkIdle(); }, this);
    return;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(*idleLimit_).count());
  const std::string line = std::string("kly serve: nothing received for ") + seconds +
                           " s; closing, for the next client\r\n";
  // A best effort, as for a refused client: the line fits any socket buffer.
  ::send(socket_.get(), line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  events_.notice("client " + peer_ + " sent nothing for " + seconds + " s: closed");
  ::shutdown(socket_.get(), SHUT_RDWR);
  end();
  gone();
}

void ServeConnection::end() {
  if (ended_) {
    return;
  }
  // Set before the callback, so that a call of end() from within it returns at once.
  ended_ = true;
  if (onEnded_) {
    onEnded_();
  }
}

ByteSource::Read ServeConnection::read(std::span<std::uint8_t> buffer) {
  if (ended_) {
    return {0, true};
  }
  std::uint8_t incoming[4096];
  // Taking no more than the buffer holds keeps the decoded data within it, as decoding does not
  // add bytes.
  const std::size_t size = std::min(buffer.size(), sizeof incoming);
  const ssize_t got = ::recv(socket_.get(), incoming, size, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
    return {0, false};
  }
  if (got <= 0) {
    // dead_ stays unset: a client that has only closed its sending side still gets what is queued.
    end();  // the client left (or its connection broke)
    return {0, true};
  }
  lastHeard_ = platform::RunLoop::main().clock().now();
  target_ = buffer;
  targetUsed_ = 0;
  discardEarlier_ = false;
  server_.receive(std::span(incoming, static_cast<std::size_t>(got)));
  queueOutput(false);
  target_ = {};
  // Input made up of protocol commands alone gives 0 bytes without the end, and the stream goes on
  // waiting.
  return {targetUsed_, false, discardEarlier_};
}

void ServeConnection::write(std::span<const std::uint8_t> bytes) {
  if (dead_) {
    return;
  }
  queueOutput(false);  // the protocol's answers given so far go first
  server_.send(bytes);
  queueOutput(true);
}

void ServeConnection::modemStatus(const ModemNotifyItem& status) {
  std::uint8_t lines = 0;
  lines |= status.modemCts ? rfc2217::modem::clearToSend : 0;
  lines |= status.modemDsr ? rfc2217::modem::dataSetReady : 0;
  lines |= status.modemRi ? rfc2217::modem::ringIndicator : 0;
  lines |= status.modemDcd ? rfc2217::modem::carrierDetect : 0;
  server_.modemLines(lines);
  queueOutput(false);
}

// One flag covers everything taken here, so answers and port data must be taken in separate calls,
// or a purge would drop answers along with the data. For a dead client the output is still taken
// from the server, then thrown away, so it does not pile up there.
void ServeConnection::queueOutput(bool data) {
  if (!server_.hasOutput()) {
    return;
  }
  auto bytes = server_.takeOutput();
  if (dead_) {
    return;
  }
  queued_ += bytes.size();
  queue_.push_back({std::move(bytes), data});
}

bool ServeConnection::writeSome() {
  bool progressed = false;
  // Kept to detect the crossing of half the limit, 32768 bytes: a pass from 70000 to 30000 wakes
  // the stream, one from 30000 to 10000 does not.
  const std::size_t before = queued_;
  while (!queue_.empty() && !suspended_ && !dead_) {
    const auto& front = queue_.front().bytes;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the process. After a partial write, frontWritten_ marks where the next send
    // starts.
    const ssize_t put = ::send(socket_.get(), front.data() + frontWritten_,
                               front.size() - frontWritten_, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      break;
    }
    if (put <= 0) {
      gone();
      break;
    }
    progressed = true;
    queued_ -= static_cast<std::size_t>(put);
    frontWritten_ += static_cast<std::size_t>(put);
    if (frontWritten_ == front.size()) {
      queue_.pop_front();
      frontWritten_ = 0;
    }
  }
  // The stream waits while the backlog is above the limit: tell it when it has fallen.
  if (wake_ && before > kLimit / 2 && queued_ <= kLimit / 2) {
    wake_();
  }
  return progressed;
}

void ServeConnection::dropQueuedData() {
  // A segment partly written stays whole, so no IAC pair is cut.
  const auto firstFree = queue_.begin() + (frontWritten_ > 0 ? 1 : 0);
  // Segments from here on are wholly unsent, so their full size leaves queued_. With 60 bytes left
  // of a started segment, 50 of answers and 200 of data, queued_ falls from 310 to 110.
  for (auto it = firstFree; it != queue_.end();) {
    if (it->data) {
      queued_ -= it->bytes.size();
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
}

// Emptying the queue frees the segment writeSome() is sending, so it must leave its loop straight
// after this call. The wake lets a stream held by the backlog go on, now that it is 0.
void ServeConnection::gone() {
  dead_ = true;
  queue_.clear();
  frontWritten_ = 0;
  queued_ = 0;
  if (wake_) {
    wake_();
  }
}

}  // namespace kly::tool
