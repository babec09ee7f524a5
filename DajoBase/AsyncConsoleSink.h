#pragma once

#include <spdlog/async_logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <string>

namespace dajo {

// Moves a console sink's output onto spdlog's shared queue. The queue formats on its worker
// thread, so each message takes the caller's thread name along in its logger-name field, which
// the console format does not otherwise show (see ThreadNameFlag). Once the shared queue is gone
// (drained at exit) messages are written directly.
class AsyncConsoleSink final : public spdlog::sinks::sink {
 public:
  explicit AsyncConsoleSink(spdlog::sink_ptr console);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

 private:
  spdlog::sink_ptr console_;
  // The queue hands each message back to this logger, which writes it to the console.
  std::shared_ptr<spdlog::async_logger> writer_;
};

}  // namespace dajo
