#include "DajoBase/DajoLog.h"

#include <pthread.h>
#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "DajoBase/internal/AsyncConsoleSink.h"
#include "DajoBase/internal/ThreadNameFlag.h"

namespace dajo {

namespace {

// spdlog's default date format, then thread name, level, file:line and function.
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%*] [%^%l%$] [%g:%#] [%!] %v";

using ConsoleSink = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;

// Letting the shared queue go makes its worker write what is queued before the process ends;
// later console messages are written directly. Other loggers on the shared queue lose it too,
// which at exit is what they need as well.
void drainQueueAtExit() {
  for (const auto& sink : dajolog().sinks()) {
    if (const auto console = std::dynamic_pointer_cast<AsyncConsoleSink>(sink)) {
      console->releaseQueue();
    }
  }
  spdlog::details::registry::instance().set_tp(nullptr);
}

std::shared_ptr<spdlog::details::thread_pool> sharedQueue() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!spdlog::thread_pool()) {
      spdlog::init_thread_pool(spdlog::details::default_async_q_size, 1,
                               [] { pthread_setname_np(pthread_self(), "dajolog-queue"); });
    }
    std::atexit(drainQueueAtExit);
  });
  return spdlog::thread_pool();
}

std::string render(LogMessage&& message) {
  if (auto* text = std::get_if<std::string>(&message)) {
    return std::move(*text);
  }
  try {
    std::rethrow_exception(std::get<std::exception_ptr>(message));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

spdlog::logger& dajolog() {
  // Never torn down, so messages logged while the process exits still find their logger.
  static const auto* const bound = [] {
    auto logger = spdlog::default_logger();
    if (!logger) {
      logger = std::make_shared<spdlog::logger>(
          "", std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>());
      spdlog::set_default_logger(logger);
    }
    // The console sink is put behind its queue stand-in here, once, before any of our log calls
    // can run: a logger's list of sinks has no lock, so logSetup never changes it while another
    // thread may be logging through it.
    for (auto& sink : logger->sinks()) {
      if (std::dynamic_pointer_cast<ConsoleSink>(sink)) {
        sink = std::make_shared<AsyncConsoleSink>(sink);
        break;
      }
    }
    return new std::shared_ptr<spdlog::logger>(std::move(logger));
  }();
  return **bound;
}

void logSetup() {
  auto& logger = dajolog();
  logger.set_level(spdlog::level::err);
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<ThreadNameFlag>(ThreadNameFlag::flag).set_pattern(kPattern);
  logger.set_formatter(std::move(formatter));

  for (const auto& sink : logger.sinks()) {
    if (const auto console = std::dynamic_pointer_cast<AsyncConsoleSink>(sink)) {
      console->setQueue(sharedQueue());
      break;
    }
  }
}

void logError(const std::function<LogMessage()>& message, const char* function, const char* file,
              std::uint_least32_t line, const LogUserInfo& userInfo) {
  auto& logger = dajolog();
  if (!logger.should_log(spdlog::level::err)) {
    return;
  }
  std::string text = render(message());
  for (const auto& [key, value] : userInfo) {
    text.append(" ").append(key).append("=").append(value);
  }
  logger.log(spdlog::source_loc{file, static_cast<int>(line), function}, spdlog::level::err,
             spdlog::string_view_t(text));
}

}  // namespace dajo
