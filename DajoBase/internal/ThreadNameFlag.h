#pragma once

#include <spdlog/pattern_formatter.h>

#include <memory>

namespace dajo {

// Pattern flag for the name of the thread that made the log call. Formatted on that thread it
// reads the name directly; a message that crossed the console queue carries the name with it
// (see AsyncConsoleSink).
class ThreadNameFlag final : public spdlog::custom_flag_formatter {
 public:
  static constexpr char flag = '*';

  void format(const spdlog::details::log_msg& msg, const std::tm& time,
              spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace dajo
