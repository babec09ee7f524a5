#include "tests/platform/ui/host/gtk/XSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace testing_support {

namespace {

pid_t xvfb = -1;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
      return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

pid_t spawn(const std::vector<std::string>& command, int out) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& arg : command)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

}  // namespace

std::string XSession::start() {
  // One server for the whole program: GTK stays on the display it first opened.
  static const std::string why = startOnce();
  return why;
}

std::string XSession::startOnce() {
  for (const char* program : {"xdotool", "import"}) {
    if (!onPath(program))
      return std::string(program) + " is missing (Debian packages xdotool, imagemagick)";
  }
  // A server of its own, so that tests running side by side cannot click each other's windows.
  if (!onPath("Xvfb"))
    return std::getenv("DISPLAY") ? std::string() : "no Xvfb to start (Debian package xvfb)";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return "no pipe for Xvfb";
  // Xvfb writes the display number it took to the descriptor given.
  const int keep = dup(fds[1]);
  const std::string displayFd = std::to_string(keep);
  xvfb = fork();
  if (xvfb == 0) {
    // The server ends with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "1024x900x24",
           "-nolisten", "tcp", "-noreset", nullptr);
    _exit(127);
  }
  close(keep);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (xvfb < 0 || number.empty())
    return "Xvfb did not start";
  setenv("DISPLAY", (":" + number).c_str(), 1);
  std::atexit(&XSession::stop);
  return {};
}

void XSession::stop() {
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
  }
}

bool XSession::turnUntil(const std::function<bool()>& done) {
  return platform::RunLoop::main().runUntil(done, std::chrono::seconds(5));
}

void XSession::settle(int frames) {
  platform::RunLoop::main().runFor(std::chrono::milliseconds(16 * frames));
}

std::string XSession::run(const std::vector<std::string>& command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t pid = spawn(command, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << command[0] << " cannot run";
    return {};
  }
  std::string output;
  std::atomic<bool> ended{false};
  int status = 0;
  // The child is reaped beside the loop, which goes on serving the window.
  std::thread reaper([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
    waitpid(pid, &status, 0);
    ended = true;
    platform::RunLoop::main().post([] {});
  });
  const bool finished =
      platform::RunLoop::main().runUntil([&] { return ended.load(); }, std::chrono::seconds(20));
  if (!finished)
    kill(pid, SIGKILL);
  reaper.join();
  close(fds[0]);
  EXPECT_TRUE(finished && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << command[0] << " failed: " << output;
  return output;
}

Screenshot::Screenshot(const std::string& windowTitle) {
  const auto file =
      std::filesystem::temp_directory_path() / ("kly-shot-" + std::to_string(getpid()) + ".png");
  std::string id = XSession::run({"xdotool", "search", "--sync", "--name", windowTitle});
  id = id.substr(0, id.find('\n'));
  XSession::run({"import", "-window", id, "png:" + file.string()});
  surface_.reset(cairo_image_surface_create_from_png(file.c_str()));
  std::filesystem::remove(file);
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
    surface_.reset();
}

int Screenshot::width() const {
  return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0;
}

int Screenshot::height() const {
  return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0;
}

platform::UIColor Screenshot::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height())
    return platform::UIColor::clearColor();
  const auto* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  std::uint32_t argb = 0;
  std::memcpy(&argb,
              data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4,
              4);
  return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, 1};
}

void Screenshot::writePNG(const std::filesystem::path& path) const {
  if (surface_)
    cairo_surface_write_to_png(surface_.get(), path.c_str());
}

}  // namespace testing_support

// GTK and WebKit keep memory for the life of the process in modules they load and unload
// again, where the leak checker cannot tell whose it is; this program's own code is checked for
// leaks by the headless host's tests. Address and undefined-behaviour checks stay on.
extern "C" int __lsan_is_turned_off() {  // NOLINT(bugprone-reserved-identifier)
  return 1;
}
