/*
 * Sends a URL to the installed handler or, without one, to a separate desktop process. The handler
 * lives in one static slot shared by open and setHandler.
 */
#include "platform/web/URLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/foundation/FailureLog.h"

extern char** environ;

namespace platform {

namespace {

URLOpener::Handler& installedHandler() {
  // Made on first use, so a handler can be set even during static initialization.
  static URLOpener::Handler handler;
  return handler;
}

}  // namespace

void URLOpener::open(const NSURL& url) {
  if (const auto& handler = installedHandler())
    handler(url);
  else
    openWithDesktop(url);
}

URLOpener::Handler URLOpener::setHandler(Handler handler) {
  return std::exchange(installedHandler(), std::move(handler));
}

void URLOpener::openWithDesktop(const NSURL& url) {
  if (!url.scheme())
    return;
  std::string program = "xdg-open";
  std::string argument = url.absoluteString();
  // posix_spawnp takes mutable char pointers, hence the local strings.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    logFailure(std::string("xdg-open could not be started: ") + std::strerror(error));
    return;
  }
  // Waiting here keeps the ended child from staying a zombie without blocking the caller; a wait
  // interrupted by a signal is retried.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace platform
