#include "tests/support/EmulatedBluetoothd.h"

#include <fcntl.h>
#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace bleemu::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kStopDeadline = std::chrono::seconds(3);

// The daemon as a system would run it for an LE-only controller, with the plugins an LE central
// needs: policy (it powers the adapter on, as AutoEnable does) and gap (it reads the GAP
// service, and hides it as it does on every machine). The rest concern other profiles.
constexpr const char* kConfiguration = "[General]\nControllerMode = le\n";
constexpr const char* kPlugins = "--plugin=policy,gap";

// Starts `argv` with the environment plus `extra` ("NAME=value"), its output going to `out` and
// `err`. -1 when it could not be started.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra, int out,
            int err) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!replaced) {
      environment.push_back(entry);
    }
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  const auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (auto& s : strings) {
      list.push_back(s.data());
    }
    list.push_back(nullptr);
    return list;
  };
  auto args = pointers(argv);
  auto envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends the process (SIGTERM, then SIGKILL if it lingers) and reaps it.
void end(pid_t& pid) {
  if (pid <= 0) {
    return;
  }
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kStopDeadline;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

bool exited(pid_t pid) {
  int status = 0;
  return pid <= 0 || ::waitpid(pid, &status, WNOHANG) != 0;
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  std::ofstream(folder_ + "/main.conf") << kConfiguration;

  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return false;
  }
  emulatorOutput_ = platform::FileDescriptor(ends[0]);
  const platform::FileDescriptor writeEnd(ends[1]);
  const platform::FileDescriptor emulatorLog(
      ::open((folder_ + "/emulator.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  std::vector<std::string> emulator = {BLE_EMULATOR_BINARY, "--sockets", folder_ + "/sockets",
                                       "--trace"};
  emulator.insert(emulator.end(), simArguments.begin(), simArguments.end());
  emulator_ = spawn(emulator, {}, writeEnd.get(), emulatorLog.get());
  if (emulator_ <= 0) {
    problem_ = "the emulator could not be started";
    return false;
  }
  std::string seen;
  const auto deadline = Clock::now() + kStartDeadline;
  while (seen.find("ready\n") == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{emulatorOutput_.get(), POLLIN, 0};
    char buffer[64];
    ssize_t n = 0;
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
        (n = ::read(emulatorOutput_.get(), buffer, sizeof buffer)) <= 0) {
      problem_ = "the emulator did not get ready";
      return false;
    }
    seen.append(buffer, static_cast<std::size_t>(n));
  }

  const platform::FileDescriptor daemonLog(
      ::open((folder_ + "/bluetoothd.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  daemon_ =
      spawn({daemonPath(), "-n", "-d", "-f", folder_ + "/main.conf", kPlugins},
            {std::string("LD_PRELOAD=") + BLE_EMULATOR_SHIM,
             "BLE_EMULATOR_DIR=" + folder_ + "/sockets", "STATE_DIRECTORY=" + folder_ + "/state"},
            daemonLog.get(), daemonLog.get());
  if (daemon_ <= 0) {
    problem_ = std::string("cannot start ") + daemonPath();
    return false;
  }
  while (!adapterPowered()) {
    if (exited(daemon_)) {
      daemon_ = -1;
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
  end(daemon_);
  end(emulator_);
}

std::string EmulatedBluetoothd::failure() const {
  return problem_ + lastLines();
}

std::string EmulatedBluetoothd::lastLines() const {
  return "\n--- bluetoothd ---" + tail(daemonLog(), 40) + "\n--- ble_emulator ---" +
         tail(emulatorLog(), 20);
}

std::string EmulatedBluetoothd::daemonLog() const {
  return folder_.empty() ? "" : contents(folder_ + "/bluetoothd.log");
}

std::string EmulatedBluetoothd::emulatorLog() const {
  return folder_.empty() ? "" : contents(folder_ + "/emulator.log");
}

}  // namespace bleemu::testing
