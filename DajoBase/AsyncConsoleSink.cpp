/*
 * Passes each log message or flush to a shared worker queue while one is set, and straight to the
 * console sink otherwise. Callers take no lock here: they read a raw queue pointer, and a count of
 * callers in progress keeps its owner from being let go under them.
 */
#include "DajoBase/internal/AsyncConsoleSink.h"

#include <thread>
#include <utility>

#include "DajoBase/ThreadName.h"

namespace dajo {

// The writer never posts by itself, so it needs no queue of its own.
AsyncConsoleSink::AsyncConsoleSink(spdlog::sink_ptr console)
    : console_(std::move(console)),
      writer_(std::make_shared<spdlog::async_logger>(
          "", console_, std::weak_ptr<spdlog::details::thread_pool>())) {}

void AsyncConsoleSink::setQueue(const std::shared_ptr<spdlog::details::thread_pool>& queue) {
  std::lock_guard lock(ownerMutex_);
  owner_ = queue;
  queue_.store(queue.get());
}

void AsyncConsoleSink::releaseQueue() {
  std::lock_guard lock(ownerMutex_);
  // Clearing the pointer first turns new callers to the console, so the wait below is only for
  // those already counted.
  queue_.store(nullptr);
  while (posting_.load() != 0) {
    std::this_thread::yield();
  }
  owner_.reset();
}

void AsyncConsoleSink::log(const spdlog::details::log_msg& msg) {
  // Counted before the pointer is read: a caller that still sees the queue is then seen by
  // releaseQueue, which waits for it.
  posting_.fetch_add(1);
  if (auto* const queue = queue_.load()) {
    spdlog::details::log_msg named = msg;
    // Looked up here because the worker would find its own thread's name.
    const std::string_view name = callingThreadName(msg.time);
    named.logger_name = spdlog::string_view_t(name.data(), name.size());
    // The queue copies the texts of the message before this returns.
    queue->post_log(std::shared_ptr<spdlog::async_logger>(writer_), named,
                    spdlog::async_overflow_policy::block);
    posting_.fetch_sub(1);
    return;
  }
  posting_.fetch_sub(1);
  console_->log(msg);
}

void AsyncConsoleSink::flush() {
  posting_.fetch_add(1);
  if (auto* const queue = queue_.load()) {
    queue->post_flush(std::shared_ptr<spdlog::async_logger>(writer_),
                      spdlog::async_overflow_policy::block);
    posting_.fetch_sub(1);
    return;
  }
  posting_.fetch_sub(1);
  console_->flush();
}

void AsyncConsoleSink::set_pattern(const std::string& pattern) {
  console_->set_pattern(pattern);
}

void AsyncConsoleSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  // Messages still queued are formatted by this sink too, so they take the new format.
  console_->set_formatter(std::move(formatter));
}

}  // namespace dajo
