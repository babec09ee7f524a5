// The built app in a real X server, driven only by xdotool and read back by screenshots and
// what the app writes on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "tests/apps/kly-app/AppProcess.h"
#include "tests/platform/ui/host/gtk/XSession.h"
#include "tests/support/Counterpart.h"

namespace klyapp::test {
namespace {

using testing_support::Screenshot;
using testing_support::XSession;

constexpr const char* kTitle = "KLY bridge";

// Where things are in the 375 x 667 point window the app opens, as its screens lay them out:
// the status bar, the navigation bar below it (20 to 64), the screen below that.
struct Point {
  int x;
  int y;
};
constexpr Point kFirstDevice{100, 96};
constexpr Point kBarButton{355, 42};
constexpr Point kBackButton{25, 42};
// The middle of the screen below the bars, where the overlays show.
constexpr Point kMiddle{187, 365};
constexpr Point kModeButton{34, 645};
constexpr Point kField{158, 645};
constexpr Point kSendAboveKeyboard{281, 340};
constexpr Point kFileButton{341, 645};
constexpr Point kSendButton{281, 645};
constexpr Point kFirstFile{100, 86};
constexpr Point kBaudDown{209, 94};
constexpr Point kApplySerial{187, 270};
// The menu's rows, under the bar button.
constexpr Point menuRow(int row) {
  return {275, 96 + 44 * row};
}
enum MenuRow { serialSettings, dtr, rts, flow, clearRow, disconnectRow, help };

// The centre of a key of the hex keyboard, which lies along the bottom 305 points.
Point key(char title) {
  int number = 0;
  if (title >= '1' && title <= '9') {
    number = title - '0';
  } else if (title >= 'A' && title <= 'F') {
    number = 10 + (title - 'A');
  } else if (title == '0') {
    number = 17;
  } else {
    number = 16;  // Done
  }
  const int column = (number - 1) % 3;
  const int row = (number - 1) / 3;
  return {column * 125 + 62, 362 + static_cast<int>(row * 50.83) + 25};
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffff;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The overlay's box is a light grey; the screens under it are white or nearly.
bool isOverlay(const platform::UIColor& c) {
  return c.red() < 0.9 && c.green() < 0.9 && c.blue() < 0.9;
}
bool isClear(const platform::UIColor& c) {
  return !isOverlay(c);
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XSession::unfollowable()) {
      GTEST_SKIP() << "the app runs GTK and WebKit, whose threads ThreadSanitizer cannot follow";
    }
    if (const std::string why = XSession::start(); !why.empty()) {
      return testing_support::missingCounterpart(why);
    }
    folder =
        std::filesystem::temp_directory_path() / ("kly-app-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "home");
    setenv("XDG_DATA_HOME", (folder / "home").c_str(), 1);
    setenv("HOME", (folder / "home").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    app.reset();
    std::filesystem::remove_all(folder);
  }

  void launch(std::vector<std::string> options) {
    options.insert(options.begin(), {KLY_APP_BINARY, "--files", (folder / "data").string(), "--mtu",
                                     "247", "--drain-rate", "2000", "--latency", "5"});
    app = std::make_unique<AppProcess>(options);
    ASSERT_TRUE(app->started());
    expect("devices: 5");
    window = XSession::run({"xdotool", "search", "--sync", "--name", kTitle});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
  }

  // Waits for the app to say `text`, after what it said before; fails the test otherwise.
  void expect(const std::string& text) {
    const int at = app->waitForLine(text, next);
    ASSERT_GE(at, 0) << "the app never said \"" << text << "\"; it said:\n" << app->output();
    next = static_cast<std::size_t>(at) + 1;
  }

  void click(Point p) {
    XSession::run({"xdotool", "mousemove", "--window", window, std::to_string(p.x),
                   std::to_string(p.y), "click", "1"});
  }
  void drag(Point from, Point to) {
    std::vector<std::string> command = {"xdotool",
                                        "mousemove",
                                        "--window",
                                        window,
                                        std::to_string(from.x),
                                        std::to_string(from.y),
                                        "mousedown",
                                        "1"};
    for (int step = 1; step <= 8; ++step) {
      command.insert(
          command.end(),
          {"mousemove", "--window", window, std::to_string(from.x + (to.x - from.x) * step / 8),
           std::to_string(from.y + (to.y - from.y) * step / 8), "sleep", "0.02"});
    }
    command.insert(command.end(), {"mouseup", "1"});
    XSession::run(command);
  }

  // A screenshot, also kept under the name given where KLY_APP_SCREENSHOTS names a folder.
  Screenshot shot(const std::string& name) {
    XSession::run({"sleep", "0.3"});  // a frame or two, for what was asked to be painted
    Screenshot screenshot(kTitle);
    EXPECT_TRUE(screenshot.valid());
    if (const char* dir = std::getenv("KLY_APP_SCREENSHOTS")) {
      screenshot.writePNG(std::filesystem::path(dir) / (name + ".png"));
    }
    return screenshot;
  }

  // Screenshots until the middle of the window is as `wanted` says (an overlay shown or gone),
  // for at most 5 s; gives the last one.
  Screenshot waitForMiddle(const std::function<bool(const platform::UIColor&)>& wanted) {
    return waitForPixel(kMiddle, wanted);
  }
  Screenshot waitForPixel(Point at, const std::function<bool(const platform::UIColor&)>& wanted) {
    for (int i = 0;; ++i) {
      Screenshot screenshot(kTitle);
      if (wanted(screenshot.pixel(at.x, at.y)) || i == 25) {
        return screenshot;
      }
      XSession::run({"sleep", "0.2"});
    }
  }

  std::filesystem::path folder;
  std::unique_ptr<AppProcess> app;
  std::string window;
  std::size_t next = 0;
};

TEST_F(AppWindowTest, ThePersonsRoadThroughTheApp) {
  std::string data(std::size_t{64} * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : data) {
    c = static_cast<char>(random());
  }
  std::ofstream(folder / "data" / "data.bin", std::ios::binary) << data;
  launch({});
  const Screenshot devices = shot("devices");
  EXPECT_EQ(devices.width(), 375);

  // Pulling the list down scans again.
  drag({187, 200}, {187, 330});
  expect("devices: 0");
  expect("devices: 5");

  click(kFirstDevice);
  expect("connected to BX726-A: 连接成功");
  expect("screen: BX726-A");
  const Screenshot connected = shot("connected");
  EXPECT_TRUE(isOverlay(connected.pixel(kMiddle.x, kMiddle.y)))
      << "the success overlay in the middle";
  // The overlay takes the taps while it is up.
  EXPECT_TRUE(isClear(waitForMiddle(isClear).pixel(kMiddle.x, kMiddle.y)));

  // Hex mode, the keyboard, 48656c6c6f, sent.
  click(kModeButton);
  const Screenshot before = shot("terminal");
  click(kField);
  for (const char c : std::string("48656C6C6F")) {
    click(key(c));
  }
  const Screenshot keyboard = shot("hex-keyboard");
  // The keyboard's gray "Done" key where the field was.
  EXPECT_TRUE(isClear(before.pixel(key('x').x - 40, key('x').y)));
  EXPECT_TRUE(isOverlay(keyboard.pixel(key('x').x - 40, key('x').y)));
  click(kSendAboveKeyboard);
  expect("sent 5 bytes: 5 of 5 bytes handed to the link, 5 acknowledged by the chip");
  expect("ending \"Hello\"");
  click(key('x'));  // Done

  // Text mode: a line typed on the desktop's keyboard.
  click(kModeButton);
  click(kField);
  XSession::run({"xdotool", "type", "--window", window, "hi bridge"});
  click(kSendButton);
  expect("sent the line: 10 of 10 bytes handed to the link, 10 acknowledged by the chip");
  expect("ending \"Hellohi bridge\\n\"");
  click(kModeButton);  // back to hex for the rest

  // Clear, then 64 KiB from a file, acknowledged whole and back identical.
  click(kBarButton);
  click(menuRow(clearRow));
  expect("menu: Clear");
  click(kFileButton);
  expect("screen: Send a file");
  click(kFirstFile);
  expect("sent data.bin: 65536 of 65536 bytes handed to the link, 65536 acknowledged by the chip");
  expect("received 65536 bytes since the last clear (crc32 " + hex8(crc32(data)) + ")");
  shot("file-sent");

  // The serial port at 9600 baud, as the chip confirms.
  click(kBarButton);
  shot("menu");
  click(menuRow(serialSettings));
  expect("screen: Serial settings");
  for (int i = 0; i < 4; ++i) {
    click(kBaudDown);
  }
  click(kApplySerial);
  expect(
      "confirmed by the chip (0x86 8600090080250000080100ae): 9600 baud, 8 data bits, 1 stop "
      "bit, no parity");
  shot("serial-settings");

  // An edge swipe goes back to the terminal.
  drag({1, 400}, {320, 400});
  expect("screen: BX726-A");

  // Help, in the web page screen.
  click(kBarButton);
  click(menuRow(help));
  expect("help page loaded: KLY bridge help");
  // The engine's page shows once the push has slid in and the spinner is gone.
  const auto isPage = [](const platform::UIColor& c) {
    return std::abs(c.green() - 0xf4 / 255.0) < 0.02 && std::abs(c.blue() - 0xd3 / 255.0) < 0.02;
  };
  EXPECT_TRUE(isPage(waitForPixel({187, 400}, isPage).pixel(187, 400)))
      << "the help page's own background";
  shot("help");
  // The page takes the pointer where it lies: back by the bar's "关闭".
  click(kBackButton);
  expect("screen: BX726-A");

  // The menu's disconnect takes the app back to the devices.
  click(kBarButton);
  click(menuRow(disconnectRow));
  expect("screen: Devices");
  expect("link ended: 已断开连接 (asked for)");
}

TEST_F(AppWindowTest, ALinkLostMidTransferReturnsToTheDevicesWithTheManagersText) {
  std::ofstream(folder / "data" / "data.bin", std::ios::binary)
      << std::string(std::size_t{64} * 1024, 'k');
  launch({"--fault", "link-loss", "--fault-after", "4096"});
  click(kFirstDevice);
  expect("connected to BX726-A");
  expect("screen: BX726-A");
  waitForMiddle(isClear);
  click(kFileButton);
  expect("screen: Send a file");
  click(kFirstFile);
  expect("screen: Devices");
  expect("link ended: 已断开连接");
  const Screenshot lost = shot("link-lost");
  EXPECT_TRUE(isOverlay(lost.pixel(kMiddle.x, kMiddle.y))) << "the failure overlay in the middle";
}

}  // namespace
}  // namespace klyapp::test
