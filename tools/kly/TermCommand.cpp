/*
 * Connects the keyboard to a bridge's UART. A LineReader puts typed lines into a mutex-guarded
 * queue, and the loop in runTerm() writes them in order, while received data and status changes
 * are printed from session callbacks. End of input does not stop at once: lines still queued are
 * sent, then confirmations and late replies get a limited time before the link is closed.
 */
#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "KLYBLELibrary/ByteUtils.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/Command.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/LineReader.h"
#include "tools/kly/Session.h"

namespace kly::tool {

namespace {

constexpr auto pollInterval = platform::seconds(0.1);
// After the end of input, what is still on its way back gets this long to arrive.
constexpr auto quietDeadline = platform::seconds(0.5);
// One budget for both closing phases: if the confirmations take 3 seconds, about 2 remain for
// replies.
constexpr auto drainDeadline = platform::seconds(5.0);

struct TermOptions {
  std::string to;
  bool hex = false;
};

// Typed lines, handed from the reader thread to the main loop.
struct Typed {
  // Guards `lines` and `ended`, which the reader's callbacks set and the main loop reads.
  std::mutex mutex;
  std::deque<std::string> lines;
  bool ended = false;
};

// Each flag adds a phrase only when set, while the four line states are listed regardless, for
// example "-- status: send buffer full, CTS 1 DSR 0 RI 0 DCD 0".
std::string statusText(const ModemNotifyItem& item) {
  std::string text = "-- status:";
  if (item.uptSendFull) {
    text += " send buffer full,";
  }
  if (item.uptSendEmpty) {
    text += " send buffer empty,";
  }
  if (item.modemChange) {
    text += " modem lines changed,";
  }
  return text + " CTS " + std::to_string(item.modemCts) + " DSR " + std::to_string(item.modemDsr) +
         " RI " + std::to_string(item.modemRi) + " DCD " + std::to_string(item.modemDcd) + "\n";
}

void runTerm(const TermOptions& options, CommandContext& context) {
  const auto session = connectTo(context, options.to);
  std::printf("-- connected to %s; lines you type are sent, Ctrl-D disconnects\n",
              session->peripheral()->name().value_or(options.to).c_str());
  std::fflush(stdout);

  session->onReceived = [hex = options.hex](const platform::ByteData& value) {
    if (hex) {
      std::printf("%s\n", ByteUtils::convertDataToHexStr(value).c_str());
    } else {
      // Written by length, so zero bytes in the data pass through. The flush shows text that has
      // no newline yet.
      std::fwrite(value.data(), 1, value.size(), stdout);
    }
    std::fflush(stdout);
  };
  std::string lastStatus;
  session->onStatus = [&lastStatus](const ModemNotifyItem& item) {
    auto text = statusText(item);
    // A report identical to the previous one is not printed again.
    if (text != lastStatus) {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
      lastStatus = std::move(text);
    }
  };

  const auto typed = std::make_shared<Typed>();
  // Counts bytes confirmed by write callbacks. It is shared because a callback may still hold it
  // after the loop has moved on, and atomic so that it can be updated from another thread.
  const auto written = std::make_shared<std::atomic<std::uint64_t>>(0);
  LineReader reader(
      [typed](std::string line) {
        {
          std::lock_guard lock(typed->mutex);
          // The newline is added here, so even an empty line sends one byte.
          typed->lines.push_back(std::move(line) + "\n");
        }
        // The empty task has no work of its own; posting it wakes the main loop so that it looks
        // at the queue again.
        platform::RunLoop::main().post([] {});
      },
      [typed] {
        {
          std::lock_guard lock(typed->mutex);
          typed->ended = true;
        }
        platform::RunLoop::main().post([] {});
      });

  std::uint64_t queued = 0;
  while (true) {
    std::optional<std::string> next;
    bool ended = false;
    {
      std::lock_guard lock(typed->mutex);
      // Input counts as ended only once the queue is empty, so lines typed before Ctrl-D are still
      // sent.
      ended = typed->ended && typed->lines.empty();
      if (!typed->lines.empty()) {
        // Copied, not removed: the line leaves the queue only after the manager has accepted it,
        // so a refused write loses nothing and keeps its place.
        next = typed->lines.front();
      }
    }
    if (ended) {
      break;
    }
    if (next) {
      const platform::ByteData bytes(next->begin(), next->end());
      const auto onWritten = [written](std::int64_t length) {
        *written += static_cast<std::uint64_t>(length);
        platform::RunLoop::main().post([] {});
      };
      if (session->manager().writeData(bytes, session->peripheral(), session->transmitChannel(),
                                       onWritten)) {
        queued += bytes.size();
        std::lock_guard lock(typed->mutex);
        // Still the line that was just written, because the reader only appends at the back and
        // nothing else removes.
        typed->lines.pop_front();
        continue;
      }
    }
    session->waitFor(
        [&] {
          std::lock_guard lock(typed->mutex);
          return !typed->lines.empty() || typed->ended;
        },
        pollInterval);
  }

  // End of input: let what was typed go out and come back before closing.
  const auto start = std::chrono::steady_clock::now();
  // The result is ignored on purpose of closing anyway: unconfirmed bytes do not keep the link
  // open beyond the deadline.
  session->waitFor([&] { return *written >= queued; }, drainDeadline);
  while (std::chrono::steady_clock::now() - start < drainDeadline) {
    const auto before = session->received().size();
    // Each arrival renews the quiet period; the first 0.5 seconds without new data ends the wait.
    // A last round begun just before the deadline may overrun it by that much.
    if (!session->waitFor([&] { return session->received().size() != before; }, quietDeadline)) {
      break;
    }
  }
  session->disconnect();
  // Reports confirmed bytes, which can be fewer than were queued.
  std::printf("\n-- disconnected; %llu bytes sent, %zu received\n",
              static_cast<unsigned long long>(written->load()), session->received().size());
  printManagerLog(context, *session);
}

}  // namespace

void addTermCommand(CLI::App& app, CommandRun& chosen) {
  auto options = std::make_shared<TermOptions>();
  auto* command = app.add_subcommand("term", "Interactive terminal on the bridge's UART");
  command->add_option("--to", options->to, "Device name or identifier")->required();
  command->add_flag("--hex", options->hex, "Print received data as hex");
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) { runTerm(*options, context); };
  });
}

}  // namespace kly::tool
