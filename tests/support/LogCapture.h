#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// One message as it reached the logger's sinks.
struct CapturedLine {
  spdlog::level::level_enum level;
  std::string message;
  std::string function;
  std::string file;
  int line;
};

// Routes a logger (spdlog's default one, where the platform layer reports its failures, unless
// another is given) to an in-memory list for the life of the object.
class LogCapture {
 public:
  explicit LogCapture(spdlog::logger& logger = *spdlog::default_logger())
      : logger_(logger), saved_(logger.sinks()), sink_(std::make_shared<Sink>()) {
    logger_.sinks() = {sink_};
  }
  ~LogCapture() { logger_.sinks() = saved_; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> lines() const {
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex linesMutex;
    std::vector<CapturedLine> lines;

    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(linesMutex);
      lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()),
                       msg.source.funcname ? msg.source.funcname : "",
                       msg.source.filename ? msg.source.filename : "", msg.source.line});
    }
    void flush_() override {}
  };

  spdlog::logger& logger_;
  std::vector<spdlog::sink_ptr> saved_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace testing_support
