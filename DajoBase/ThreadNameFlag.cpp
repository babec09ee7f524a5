#include "DajoBase/ThreadNameFlag.h"

#include <pthread.h>
#include <spdlog/details/os.h>

#include <array>
#include <cstring>

namespace dajo {

void ThreadNameFlag::format(const spdlog::details::log_msg& msg, const std::tm&,
                            spdlog::memory_buf_t& dest) {
  if (msg.thread_id != spdlog::details::os::thread_id()) {
    dest.append(msg.logger_name.data(), msg.logger_name.data() + msg.logger_name.size());
    return;
  }
  std::array<char, 16> name{};
  pthread_getname_np(pthread_self(), name.data(), name.size());
  dest.append(name.data(), name.data() + std::strlen(name.data()));
}

std::unique_ptr<spdlog::custom_flag_formatter> ThreadNameFlag::clone() const {
  return std::make_unique<ThreadNameFlag>();
}

}  // namespace dajo
