/*
 * Swaps the sinks of the process-wide default logger for one that stores each record, and puts the
 * saved ones back on destruction. A test creates the object before the code that logs, then reads
 * the records through lines().
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::test {

// Routes spdlog's default logger, where the platform layer reports its failures, to an
// in-memory list for the life of the object.
class FailureLogCapture {
 public:
  struct Line {
    spdlog::level::level_enum level;
    std::string message;
    std::string file;
  };

  FailureLogCapture() : saved_(spdlog::default_logger()->sinks()), sink_(std::make_shared<Sink>()) {
    spdlog::default_logger()->sinks() = {sink_};
  }
  ~FailureLogCapture() { spdlog::default_logger()->sinks() = saved_; }
  FailureLogCapture(const FailureLogCapture&) = delete;
  FailureLogCapture& operator=(const FailureLogCapture&) = delete;

  std::vector<Line> lines() const {
    // Returns a copy under the lock, so a thread may go on logging while the test looks at the
    // result.
    std::lock_guard lock(sink_->linesMutex);
    return sink_->lines;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    // base_sink holds its own mutex while writing, but lines() doesn't take that one; this second
    // mutex covers both sides.
    mutable std::mutex linesMutex;
    std::vector<Line> lines;

    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(linesMutex);
      // The payload is only a view into the logger's buffer, so it is copied; the file name is
      // null when the call carried no source location.
      lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()),
                       msg.source.filename ? msg.source.filename : ""});
    }
    void flush_() override {}
  };

  std::vector<spdlog::sink_ptr> saved_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace platform::test
