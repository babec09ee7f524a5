#pragma once

#include <spdlog/logger.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "DajoBase/Export.h"

namespace dajo {

// The library's shared logger: spdlog's default logger, bound on first use and kept for the
// life of the process, so every other user of the default logger shares its configuration.
DAJOBASE_EXPORT spdlog::logger& dajolog();

// Configures dajolog for the app: errors only; date, thread name, level, file, line and
// function shown; console output written on spdlog's shared queue and drained at exit.
DAJOBASE_EXPORT void logSetup();

// What a log call hands over once its level is enabled: a text or a caught error.
using LogMessage = std::variant<std::string, std::exception_ptr>;
using LogUserInfo = std::map<std::string, std::string>;

// The one level operation every library message goes through. `function` and `file` must be
// literals: the console queue formats after the call has returned.
DAJOBASE_EXPORT void logError(const std::function<LogMessage()>& message, const char* function,
                              const char* file, std::uint_least32_t line,
                              const LogUserInfo& userInfo);

// The tail of a source path from its module folder on, so a log line names
// "DajoBase/Global+User.cpp" whatever folder the project was built in.
constexpr const char* moduleRelativePath(const char* path) {
  constexpr std::string_view module = "DajoBase/";
  const std::string_view whole(path);
  for (auto at = whole.rfind(module); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : whole.rfind(module, at - 1)) {
    if (at == 0 || whole[at - 1] == '/') {
      return path + at;
    }
  }
  return path;
}

// Where a log call was made. The builtins (which std::source_location is built on, and which
// every compiler of the project has) give literals, so they outlive the console queue.
struct DAJOBASE_EXPORT LogSite {
  const char* function;
  const char* file;
  std::uint_least32_t line;

  static constexpr LogSite current(const char* function = __builtin_FUNCTION(),
                                   const char* file = __builtin_FILE(),
                                   std::uint_least32_t line = __builtin_LINE()) {
    return {function, moduleRelativePath(file), line};
  }
};

// Logs an error from the call site; `message` runs only when the error level is enabled.
template <class Message>
void dajoLog(Message&& message, const LogSite& site = LogSite::current()) {
  logError(std::forward<Message>(message), site.function, site.file, site.line, {});
}

}  // namespace dajo
