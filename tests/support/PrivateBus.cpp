/*
 * Starts a dbus-daemon on a socket in a temporary folder and points this process, and children
 * started later, at it through DBUS_SYSTEM_BUS_ADDRESS. Setup that fails leaves address() empty
 * and the variable untouched, while the destructor unsets it either way, so a value set earlier is
 * gone afterwards.
 */
#include "tests/support/PrivateBus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace platform::testing {

PrivateBus::PrivateBus() {
  char pattern[] = "/tmp/kly-bus-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    return;
  }
  dir_ = pattern;
  const std::string socket = dir_ + "/bus";
  const std::string config = dir_ + "/bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:path="
                        << socket
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
  testing_support::ChildProcess::Options quiet;
  quiet.output = testing_support::ChildProcess::Output::discarded;
  try {
    // With --nofork the bus stays in the child that daemon_ holds, so stop() reaches it.
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork"},
                    quiet);
  } catch (const std::runtime_error&) {
    return;  // not installed
  }
  // Polls for about 5 seconds at most (500 tries of 10 ms); the socket file appearing is the sign
  // that clients can be sent there.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (std::filesystem::exists(socket)) {
    address_ = "unix:path=" + socket;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
}

PrivateBus::~PrivateBus() {
  if (daemon_) {
    daemon_->stop();
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace platform::testing
