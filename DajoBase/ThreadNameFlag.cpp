/*
 * Puts the logging thread's name into a log line, taken live or from the message itself, depending
 * on which thread formats it.
 */
#include "DajoBase/internal/ThreadNameFlag.h"

#include <spdlog/details/os.h>

#include "DajoBase/ThreadName.h"

namespace dajo {

void ThreadNameFlag::format(const spdlog::details::log_msg& msg, const std::tm&,
                            spdlog::memory_buf_t& dest) {
  // When the ids differ, a worker is formatting, and callingThreadName would return the worker's
  // own name.
  const std::string_view name =
      msg.thread_id != spdlog::details::os::thread_id()
          ? std::string_view(msg.logger_name.data(), msg.logger_name.size())
          : callingThreadName(msg.time);
  dest.append(name.data(), name.data() + name.size());
}

std::unique_ptr<spdlog::custom_flag_formatter> ThreadNameFlag::clone() const {
  return std::make_unique<ThreadNameFlag>();
}

}  // namespace dajo
