/*
 * Sends a failure to spdlog's default logger with the caller's shortened source location, and
 * drops it when no such logger is set.
 */
#include "platform/foundation/FailureLog.h"

#include <spdlog/spdlog.h>

namespace platform {

void logFailure(std::string_view message, const char* function, const char* file,
                std::uint_least32_t line) {
  if (auto* logger = spdlog::default_logger_raw()) {
    logger->log(
        spdlog::source_loc{pathFromFolder(file, "platform/"), static_cast<int>(line), function},
        spdlog::level::err, message);
  }
}

}  // namespace platform
