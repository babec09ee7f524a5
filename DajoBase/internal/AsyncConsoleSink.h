#pragma once

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/sink.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace dajo {

// Stands in for a console sink and writes through it: directly at first, and once setQueue is
// called on spdlog's shared queue, whose worker then formats and writes each message. The queue
// formats on its worker thread, so each message takes the caller's thread name along in its
// logger-name field, which the console format does not otherwise show (see ThreadNameFlag).
// Once the queue is let go (drained at exit) messages are written directly again. Every operation
// is safe while other threads log.
class AsyncConsoleSink final : public spdlog::sinks::sink {
 public:
  explicit AsyncConsoleSink(spdlog::sink_ptr console);

  void setQueue(const std::shared_ptr<spdlog::details::thread_pool>& queue);
  // Writes directly again, once the calls posting to the queue have returned; the queue is let
  // go, so it can drain when its last owner lets it go too.
  void releaseQueue();

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  const spdlog::sink_ptr console_;
  // The queue hands each message back to this logger, which writes it to the console.
  const std::shared_ptr<spdlog::async_logger> writer_;
  // The queue, read without a lock: a poster counts itself in before it reads, and the queue is
  // let go only once no poster is counted.
  std::atomic<spdlog::details::thread_pool*> queue_{nullptr};
  std::atomic<int> posting_{0};
  std::mutex ownerMutex_;
  std::shared_ptr<spdlog::details::thread_pool> owner_;  // guarded by ownerMutex_
};

}  // namespace dajo
