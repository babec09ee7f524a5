#include "DajoBase/AsyncConsoleSink.h"

#include <pthread.h>
#include <spdlog/async.h>

#include <array>
#include <utility>

namespace dajo {

AsyncConsoleSink::AsyncConsoleSink(spdlog::sink_ptr console)
    : console_(std::move(console)),
      writer_(std::make_shared<spdlog::async_logger>("", console_, spdlog::thread_pool())) {}

void AsyncConsoleSink::log(const spdlog::details::log_msg& msg) {
  std::array<char, 16> name{};  // the kernel keeps at most 15 characters
  pthread_getname_np(pthread_self(), name.data(), name.size());
  spdlog::details::log_msg named = msg;
  named.logger_name = spdlog::string_view_t(name.data());
  if (auto queue = spdlog::thread_pool()) {
    // The queue copies the texts of the message before this returns.
    queue->post_log(std::shared_ptr<spdlog::async_logger>(writer_), named,
                    spdlog::async_overflow_policy::block);
  } else {
    console_->log(named);
  }
}

void AsyncConsoleSink::flush() {
  if (auto queue = spdlog::thread_pool()) {
    queue->post_flush(std::shared_ptr<spdlog::async_logger>(writer_),
                      spdlog::async_overflow_policy::block);
  } else {
    console_->flush();
  }
}

void AsyncConsoleSink::set_pattern(const std::string& pattern) {
  console_->set_pattern(pattern);
}

void AsyncConsoleSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  console_->set_formatter(std::move(formatter));
}

}  // namespace dajo
