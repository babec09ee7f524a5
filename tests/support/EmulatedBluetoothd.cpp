/*
 * Brings up bluetoothd over an emulated controller inside a temporary folder. The constructor runs
 * start(), which launches the emulator, waits for its "ready" line, then launches the daemon and
 * polls D-Bus until hci0 reports Powered. A launch or wait that fails leaves its reason in
 * problem_ and keeps the folder, so that failure() can still quote the logs; the destructor clears
 * up. The polling uses the system bus, so DBUS_SYSTEM_BUS_ADDRESS must already name the private
 * one.
 */
#include "tests/support/EmulatedBluetoothd.h"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bleemu::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr double kStopSeconds = 3;

// The daemon as a system would run it for an LE-only controller, with the plugins an LE central
// needs: policy (it powers the adapter on, as AutoEnable does) and gap (it reads the GAP
// service, and hides it as it does on every machine). The rest concern other profiles.
constexpr const char* kConfiguration = "[General]\nControllerMode = le\n";
constexpr const char* kPlugins = "--plugin=policy,gap";

// A file that cannot be opened gives an empty string, so a log can be asked for before it exists.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Steps back one newline per line wanted, so the result starts with a newline, and the one that
// ends the text counts too: "a\nb\nc\n" with 2 gives "\nc\n". Text with fewer newlines comes back
// whole.
std::string tail(const std::string& text, std::size_t lines) {
  std::size_t at = text.size();
  while (lines > 0 && at > 0) {
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) {
      return text;
    }
    --lines;
  }
  return text.substr(at);
}

}  // namespace

const char* EmulatedBluetoothd::daemonPath() {
  return "/usr/libexec/bluetooth/bluetoothd";
}

bool EmulatedBluetoothd::installed() {
  return ::access(daemonPath(), X_OK) == 0;
}

EmulatedBluetoothd::EmulatedBluetoothd(const std::vector<std::string>& simArguments) {
  ready_ = start(simArguments);
}

// Both processes end before their folder goes, and the error_code overload keeps a failed removal
// from throwing out of the destructor.
EmulatedBluetoothd::~EmulatedBluetoothd() {
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool EmulatedBluetoothd::start(const std::vector<std::string>& simArguments) {
  char pattern[] = "/tmp/ble-emulator-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    problem_ = "no temporary folder";
    return false;
  }
  folder_ = pattern;
  std::filesystem::create_directory(folder_ + "/sockets");
  std::filesystem::create_directory(folder_ + "/state");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the daemon starts.
  std::ofstream(folder_ + "/main.conf") << kConfiguration;

  using testing_support::ChildProcess;
  // Taken before the emulator starts, so the daemon gets what the emulator leaves: if that needs 4
  // of the 10 seconds, about 6 remain.
  const auto deadline = Clock::now() + kStartDeadline;
  std::vector<std::string> emulator = {BLE_EMULATOR_BINARY, "--sockets", folder_ + "/sockets",
                                       "--trace"};
  emulator.insert(emulator.end(), simArguments.begin(), simArguments.end());
  try {
    // Its output stays open, so the emulator never writes to a closed pipe.
    emulator_.emplace(emulator,
                      ChildProcess::Options{ChildProcess::Output::read, {}, emulatorLogPath()});
  } catch (const std::runtime_error&) {
    problem_ = "the emulator could not be started";
    return false;
  }
  if (!emulator_->waitForLine("ready", std::chrono::duration<double>(kStartDeadline).count())) {
    problem_ = "the emulator did not get ready";
    return false;
  }

  try {
    daemon_.emplace(
        std::vector<std::string>{daemonPath(), "-n", "-d", "-f", folder_ + "/main.conf", kPlugins},
        ChildProcess::Options{
            ChildProcess::Output::discarded,
            {std::string("LD_PRELOAD=") + BLE_EMULATOR_SHIM,
             "BLE_EMULATOR_DIR=" + folder_ + "/sockets", "STATE_DIRECTORY=" + folder_ + "/state"},
            daemonLogPath()});
  } catch (const std::runtime_error&) {
    problem_ = std::string("cannot start ") + daemonPath();
    return false;
  }
  while (!adapterPowered()) {
    // Any exit status ends the wait, 0 included, since the optional is tested and not its value.
    if (daemon_->wait(0)) {
      problem_ = "bluetoothd ended";
      return false;
    }
    if (Clock::now() > deadline) {
      problem_ = "bluetoothd did not power the adapter on";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Opens a new connection on each call, so a bus or daemon that does not answer yet costs one poll
// and is tried afresh.
bool EmulatedBluetoothd::adapterPowered() const {
  try {
    const auto connection = sdbus::createSystemBusConnection();
    const auto adapter = sdbus::createProxy(*connection, "org.bluez", "/org/bluez/hci0");
    return adapter->getProperty("Powered").onInterface("org.bluez.Adapter1").get<bool>();
  } catch (const sdbus::Error&) {
    return false;  // not on the bus yet, or no adapter yet
  }
}

void EmulatedBluetoothd::stop() {
  // The daemon first: it switches the controller off on its way out.
  for (auto* process : {&daemon_, &emulator_}) {
    if (*process) {
      (*process)->stop(kStopSeconds);
      process->reset();
    }
  }
}

std::string EmulatedBluetoothd::failure() const {
  return problem_ + lastLines();
}

std::string EmulatedBluetoothd::lastLines() const {
  return "\n--- bluetoothd ---" + tail(daemonLog(), 40) + "\n--- ble_emulator ---" +
         tail(emulatorLog(), 20);
}

std::string EmulatedBluetoothd::daemonLogPath() const {
  return folder_ + "/bluetoothd.log";
}

std::string EmulatedBluetoothd::emulatorLogPath() const {
  return folder_ + "/emulator.log";
}

std::string EmulatedBluetoothd::daemonLog() const {
  // Until mkdtemp succeeds folder_ is empty, and the path would point into the root folder.
  return folder_.empty() ? "" : contents(daemonLogPath());
}

std::string EmulatedBluetoothd::emulatorLog() const {
  return folder_.empty() ? "" : contents(emulatorLogPath());
}

}  // namespace bleemu::testing
