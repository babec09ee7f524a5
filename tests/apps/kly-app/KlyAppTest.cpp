/*
 * Runs the whole app against simulated chips and checks what a user would see: rows, overlays,
 * labels and the screen on top, beside the bytes the link delivered. A test first sets the fault
 * it wants in `sim`, then calls start(), which reads those settings, and mostly goes on through
 * connect() to the terminal. Waiting is done in virtual time, so limits such as 60 or 120 seconds
 * are seconds of the app's clock. Transfers are judged by three counts that may differ: bytes
 * handed to the link, acknowledged by the chip and received back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "DajoBase/Controllers/MH_VC_WebController.h"
#include "apps/kly-app/FilesScreen.h"
#include "apps/kly-app/SerialSettingsScreen.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/ui/controls/NSIndexPath.h"
#include "platform/ui/controls/RefreshHeader.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/core/UILabel.h"
#include "platform/web/URLOpener.h"
#include "tests/apps/kly-app/AppFixture.h"

namespace klyapp::test {
namespace {

using platform::ByteData;

// Adding i / 251 keeps the bytes from repeating every 256, so a block that is lost, doubled or
// moved shows up in a comparison. Byte 0 is 0 and byte 1 is 7, while byte 256 is (1792 + 1) & 0xff
// = 1 and not 0 again.
ByteData pattern(std::size_t size) {
  ByteData bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
  }
  return bytes;
}

void writeFile(const std::filesystem::path& path, const ByteData& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Takes the first table among the direct subviews of the screen's view, and gives null when there
// is none.
std::shared_ptr<platform::UITableViewCell> fileRow(FilesScreen& files, std::size_t row) {
  for (const auto& view : files.view()->subviews()) {
    if (const auto list = std::dynamic_pointer_cast<platform::UITableView>(view)) {
      return list->cellForRowAtIndexPath(
          platform::NSIndexPath::indexPathForRow(static_cast<platform::NSInteger>(row), 0));
    }
  }
  return nullptr;
}

// Joins title and detail as "title | detail"; a row without a cell gives "", so a comparison fails
// instead of crashing.
std::string rowText(const DevicesScreen& devices, std::size_t row) {
  const auto cell = devices.tableView()->cellForRowAtIndexPath(
      platform::NSIndexPath::indexPathForRow(static_cast<platform::NSInteger>(row), 0));
  return cell ? cell->textLabel()->text().value_or("") + " | " +
                    cell->detailTextLabel()->text().value_or("")
              : "";
}

TEST_F(AppTest, DevicesListTheSimulatedChipsWithSignalAndAdvertisementTextsAndCountsThem) {
  start();
  const auto& devices = *app->devices();
  // start() has already let the scan run for one second, enough for all five chips to be listed.
  ASSERT_EQ(app->link()->advertisers().size(), 5u);
  EXPECT_TRUE(devices.emptyView()->isHidden());
  EXPECT_EQ(rowText(devices, 0),
            "BX726-A   -48 dBm | Service UUIDs: FFF0 · Device is Connectable: true");
  // The first 17 characters are the name, three spaces and the signal: 7 + 3 + 7.
  EXPECT_EQ(rowText(devices, 1).substr(0, 17), "BX726-B   -57 dBm");
  const auto footer =
      std::dynamic_pointer_cast<platform::UILabel>(devices.tableView()->tableFooterView());
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->text(), "5 devices");
}

TEST_F(AppTest, APullDownRescansAndTheEmptyViewSaysWhyWhileNothingIsFound) {
  start();
  const auto& devices = *app->devices();
  const auto& table = *devices.tableView();
  const platform::CGPoint from = table.convertPointToView({100, 20}, nullptr);
  // The pull goes 20 points beyond the header's height, so that letting go starts a refresh.
  window->drag(from, {from.x, from.y + platform::RefreshHeader::kHeight + 20});
  runFor(0.01);
  EXPECT_TRUE(devices.tableView()->refreshHeader()->isRefreshing());
  // Only a few hundredths of a second have passed since the release, so the chips have not all
  // been found again.
  EXPECT_TRUE(app->link()->advertisers().size() < 5u) << "the list starts again";
  runFor(DevicesScreen::kRescanSeconds);
  EXPECT_FALSE(devices.tableView()->refreshHeader()->isRefreshing());
  EXPECT_EQ(app->link()->advertisers().size(), 5u);

  // Switching the radio off has to clear the list as well, since the empty view shows only while
  // there are no rows.
  world->radio()->setState(platform::CBManagerState::poweredOff);
  runFor(0.5);
  EXPECT_FALSE(devices.emptyView()->isHidden());
  EXPECT_EQ(devices.emptyView()->emptyText(), "蓝牙已关闭\nTap here to scan again");
}

TEST_F(AppTest, ATapConnectsUnderASpinnerShowsSuccessAndTheDeviceIsOfferedFirstNextTime) {
  start();
  tapDevice("BX726-B");
  // The tap runs the loop for just 0.01 s, so the connection is still being made and the spinner
  // is on the devices screen.
  EXPECT_EQ(overlayText(*app->devices()), "Connecting to BX726-B");
  ASSERT_TRUE(runUntil([&] { return app->terminal() != nullptr; }, 5));
  runFor(0.5);
  EXPECT_EQ(top(), app->terminal());
  EXPECT_EQ(overlayText(*app->terminal()), "连接成功");
  // The identifier is stored, not the name, and the order of the list after the disconnect follows
  // from it.
  const auto stored = platform::SecretStore::open()->getString(KlyApp::kLastDeviceKey);
  EXPECT_EQ(stored, app->link()->peripheral()->identifier());

  chooseFromMenu(TerminalScreen::kMenuDisconnect);
  ASSERT_TRUE(runUntil([&] { return top() == app->devices(); }, 5));
  EXPECT_EQ(overlayText(*app->devices()), "已断开连接");
  // The scan needs time to find the chips again; without a stored device BX726-A would be in
  // front, as the first test shows.
  runFor(3);
  EXPECT_EQ(app->link()->advertisers().front().name, "BX726-B");
}

TEST_F(AppTest, AConnectionThatTimesOutEndsWithTheManagersText) {
  // The fault must be set before start(), which hands `sim` to the simulated radio.
  sim.fault = "never-connect";
  start();
  tapDevice("BX726-A");
  ASSERT_TRUE(runUntil([&] { return overlayText(*app->devices()) == "连接超时"; }, 5));
  EXPECT_EQ(top(), app->devices());
  EXPECT_EQ(app->link()->state(), BridgeLink::State::idle);
}

TEST_F(AppTest, HexTypedOnTheKeyboardGoesOutAndComesBackAsText) {
  start();
  const auto terminal = connect();
  // The button's title names the present mode, so the one reading "Text" is what switches to hex.
  tap(*button(*terminal->view(), "Text"));
  ASSERT_TRUE(terminal->isHexMode());
  tap(*terminal->field());
  ASSERT_FALSE(terminal->keyboard()->isHidden());
  typeOnKeyboard(*terminal, "48656C6C6F");
  EXPECT_EQ(terminal->field()->text(), "0x48656C6C6F");
  tap(*button(*terminal->view(), "Send"));
  // Ten digits make five bytes, 48 65 6C 6C 6F, which the chip sends back and which read "Hello"
  // as text.
  ASSERT_TRUE(runUntil([&] { return received->all.size() == 5; }, 5));
  // The bytes reach the observer first; the extra half second lets the labels and the acknowledged
  // count catch up.
  runFor(0.5);
  EXPECT_EQ(terminal->receivedLog().text(100), "Hello");
  EXPECT_EQ(terminal->receivedLabel()->text(), "48 65 6c 6c 6f");
  EXPECT_EQ(terminal->countsLabel()->text(),
            "handed to the link 5 · acknowledged by the chip 5 · received 5");
  EXPECT_EQ(terminal->field()->text(), "") << "what went whole leaves the field";
  tap(*button(*terminal->keyboard(), "Done"));
  EXPECT_TRUE(terminal->keyboard()->isHidden());
}

TEST_F(AppTest, TextThatIsNotHexIsRefusedAndKept) {
  start();
  const auto terminal = connect();
  terminal->setHexMode(true);
  // G is no hex digit. The text is set directly because the hex keyboard is not needed to enter
  // it.
  terminal->field()->setText("0x4G");
  tap(*button(*terminal->view(), "Send"));
  EXPECT_EQ(overlayText(*terminal), "Not hex: type the digits 0-9 and A-F");
  EXPECT_EQ(terminal->field()->text(), "0x4G");
  // No byte came back, and the field above still holds the text for correction.
  EXPECT_EQ(received->all.size(), 0u);
}

TEST_F(AppTest, AFileIsAcknowledgedWholeAndComesBackIdentical) {
  const ByteData data = pattern(std::size_t{64} * 1024);
  start();
  // The file has to be in the folder before the files screen opens and lists it.
  writeFile(folder() / "data.bin", data);
  const auto terminal = connect();
  tap(*button(*terminal->view(), "File"));
  const auto files = std::dynamic_pointer_cast<FilesScreen>(top());
  ASSERT_TRUE(files);
  runFor(0.5);
  ASSERT_EQ(files->files().size(), 1u);
  tap(*fileRow(*files, 0));
  // Choosing a file closes the list and starts the transfer on the terminal, so transfer() may
  // still be null when the next wait begins.
  ASSERT_TRUE(runUntil([&] { return top() == terminal; }, 2));
  ASSERT_TRUE(
      runUntil([&] { return terminal->transfer() && terminal->transfer()->isFinished(); }, 60));
  // The acknowledgements and the returned bytes end separately, so each has its own wait.
  ASSERT_TRUE(runUntil([&] { return received->all.size() >= data.size(); }, 30));
  runFor(0.5);
  EXPECT_EQ(terminal->transfer()->counts().acknowledged, data.size());
  EXPECT_EQ(terminal->transfer()->counts().handed, data.size());
  // The comparison uses the observer's full copy, because the terminal's log is bounded and may
  // have dropped the oldest bytes.
  EXPECT_TRUE(received->all == data);
  EXPECT_EQ(terminal->countsLabel()->text(),
            "handed to the link 65536 · acknowledged by the chip 65536 · received 65536");
  EXPECT_LE(terminal->receivedLog().size(), terminal->receivedLog().capacity());
}

// Shares the way to the settings screen and the choice of 9600 baud; each test sets its fault
// first and gives the text the chip's answer should produce.
class SerialSettingsTest : public AppTest {
 protected:
  void apply9600AndExpect(const std::string& expected) {
    start();
    connect();
    chooseFromMenu(TerminalScreen::kMenuSerialSettings);
    const auto settings = std::dynamic_pointer_cast<SerialSettingsScreen>(top());
    ASSERT_TRUE(settings);
    // Each tap on "‹" moves the rate one step. The limit of 12 ends the loop if 9600 is never
    // reached, and the check after it then fails. button() returns the first match, so the baud
    // row's arrow has to come first among the subviews.
    for (int i = 0; i < 12 && settings->setting(SerialSettingsScreen::baud).value() != 9600; ++i) {
      tap(*button(*settings->view(), "‹"));
    }
    ASSERT_EQ(settings->setting(SerialSettingsScreen::baud).value(), 9600);
    tap(*button(*settings->view(), SerialSettingsScreen::kApplySerial));
    EXPECT_EQ(overlayText(*settings), "Waiting for the chip");
    // The result label has no text until an answer has been judged, so having a value marks the
    // end of the wait.
    ASSERT_TRUE(runUntil([&] { return settings->resultLabel()->text().has_value(); }, 5));
    EXPECT_EQ(settings->resultLabel()->text(), expected);
  }
};

TEST_F(SerialSettingsTest, NineThousandSixHundredBaudConfirmedByTheChip) {
  // The text carries the raw answer and the settings read from it, so it shows what the chip
  // reported rather than what was asked.
  apply9600AndExpect(
      "confirmed by the chip (0x86 8600090080250000080100ae): 9600 baud, 8 data bits, 1 stop "
      "bit, no parity");
}

TEST_F(SerialSettingsTest, AChipThatKeepsItsRateIsShownAnsweringOtherwise) {
  // The chip answers but stays at 115200, so the screen must not call the requested 9600
  // confirmed.
  sim.fault = "keep-baud";
  apply9600AndExpect(
      "the chip answered otherwise (0x86 8600090000c20100080100cc): 115200 baud, 8 data bits, 1 "
      "stop bit, no parity");
}

TEST_F(AppTest, NoControlFrameGoesWhileATransferRuns) {
  start();
  writeFile(folder() / "data.bin", pattern(std::size_t{64} * 1024));
  const auto terminal = connect();
  terminal->sendFile(folder() / "data.bin");
  runFor(0.2);
  // Makes sure the transfer is still running; otherwise the refusals below would not be put to the
  // test.
  ASSERT_FALSE(terminal->transfer()->isFinished());
  // Each pass takes about a second of virtual time in chooseFromMenu(), so the file must be long
  // enough to outlast both.
  for (const std::string row : {TerminalScreen::kMenuSerialSettings, "DTR: on"}) {
    chooseFromMenu(row);
    EXPECT_EQ(top(), terminal) << row;
    EXPECT_EQ(overlayText(*terminal), "Wait for the transfer under way") << row;
  }
  // The refused requests must not have harmed the transfer: all 65536 bytes are still
  // acknowledged.
  ASSERT_TRUE(runUntil([&] { return terminal->transfer()->isFinished(); }, 60));
  EXPECT_EQ(terminal->transfer()->counts().acknowledged, std::size_t{64} * 1024);
}

TEST_F(AppTest, TheMenuTogglesAModemLineAndTheChipConfirmsIt) {
  start();
  const auto terminal = connect();
  // The row's title gives the line's present state, so tapping "DTR: on" asks for it to be off.
  chooseFromMenu("DTR: on");
  ASSERT_TRUE(
      runUntil([&] { return app->link() && overlayText(*terminal).starts_with("flow"); }, 5));
  EXPECT_EQ(overlayText(*terminal), "flow control on, DTR off, RTS on");
}

TEST_F(AppTest, AnEdgeSwipeGoesBackAndFromTheTerminalItDisconnects) {
  start();
  const auto terminal = connect();
  chooseFromMenu(TerminalScreen::kMenuSerialSettings);
  ASSERT_NE(top(), terminal);
  const platform::CGFloat middle = window->bounds().midY();
  // The drag begins 2 points from the left edge, which makes it a back swipe and not a drag inside
  // the screen.
  window->drag({2, middle}, {300, middle}, 8);
  ASSERT_TRUE(runUntil([&] { return top() == terminal; }, 3));
  // Leaving the settings only returns to the terminal and keeps the link; the same swipe on the
  // terminal gives it up.
  EXPECT_EQ(app->link()->state(), BridgeLink::State::connected);

  window->drag({2, middle}, {300, middle}, 8);
  ASSERT_TRUE(runUntil([&] { return app->link()->state() == BridgeLink::State::idle; }, 5));
  EXPECT_EQ(top(), app->devices());
}

TEST_F(AppTest, TheHelpPageLoadsTheShippedPage) {
  start();
  connect();
  chooseFromMenu(TerminalScreen::kMenuHelp);
  const auto help = std::dynamic_pointer_cast<dajo::MH_VC_WebController>(top());
  ASSERT_TRUE(help);
  EXPECT_EQ(help->url(), "file://" + (folder() / "help.html").string());
  EXPECT_TRUE(help->webView()->isLoading()) << "the shipped page loads in place";
  // Any other file goes to the system, as the web page screen has it.
  std::vector<std::string> opened;
  // The handler refers to the local `opened`, so the former one is put back before the test ends.
  // The checks in between are EXPECT, which do not return early and skip that step.
  const auto before = platform::URLOpener::setHandler(
      [&](const platform::NSURL& url) { opened.push_back(url.absoluteString()); });
  // The test itself plays the end of the page load, and the app answers with a line to its report
  // callback.
  help->webView()->finishLoading("KLY bridge help");
  EXPECT_EQ(reports.back(), "help page loaded: KLY bridge help");
  // False means the web view did not follow the link; the address must then turn up at the handler
  // instead.
  EXPECT_FALSE(help->webView()->followLink({platform::NSURL::URLWithString("file:///etc/passwd")}));
  EXPECT_EQ(opened, std::vector<std::string>{"file:///etc/passwd"});
  platform::URLOpener::setHandler(before);
}

TEST_F(AppTest, ALinkLostMidTransferReturnsToDevicesWithTheManagersTextAndKeepsTheTypedText) {
  sim.fault = "link-loss";
  // The link drops after 4096 of the 65536 bytes, well inside the file.
  sim.faultAfter = 4096;
  start();
  writeFile(folder() / "data.bin", pattern(std::size_t{64} * 1024));
  const auto terminal = connect();
  terminal->field()->setText("typed, not sent");
  terminal->sendFile(folder() / "data.bin");
  ASSERT_TRUE(runUntil([&] { return top() == app->devices(); }, 30));
  // The local pointer keeps the terminal alive after it has left the screen, so its counts can
  // still be read. Some bytes were handed over without an acknowledgement, and the rest of the
  // file was never handed over.
  const auto counts = terminal->transfer()->counts();
  EXPECT_LT(counts.acknowledged, counts.handed);
  EXPECT_LT(counts.handed, 64u * 1024u);
  EXPECT_EQ(overlayText(*app->devices()),
            "已断开连接\nUnsent text kept for the next connection: typed, not sent");

  // The first connection was to BX726-A, so this shows that the kept text belongs to the app and
  // not to one device.
  const auto again = connect("BX726-B");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->field()->text(), "typed, not sent");
}

// A file sent to a chip with `fault`, after its first 4 KiB: the transfer ends with `failure`
// on screen, and the counts stop short of the file.
class FaultedTransferTest : public AppTest {
 protected:
  void sendAndExpectFailure(const std::string& fault, const std::string& failure) {
    sim.fault = fault;
    sim.faultAfter = 4096;
    start();
    writeFile(folder() / "data.bin", pattern(std::size_t{64} * 1024));
    const auto terminal = connect();
    terminal->sendFile(folder() / "data.bin");
    ASSERT_TRUE(runUntil([&] { return terminal->transfer()->isFinished(); }, 120));
    // Only the beginning is compared, because a message may go on with a number that depends on
    // the run, such as the byte where the write ended.
    EXPECT_EQ(overlayText(*terminal).substr(0, failure.size()), failure);
    const auto counts = terminal->transfer()->counts();
    EXPECT_LT(counts.acknowledged, counts.total);
    // The two may be equal, but the chip can never have acknowledged more than the link was given.
    EXPECT_LE(counts.acknowledged, counts.handed);
    EXPECT_EQ(app->link()->state(), BridgeLink::State::connected) << "the link stays";
  }
};

TEST_F(FaultedTransferTest, AChipThatRefusesWrites) {
  sendAndExpectFailure("refuse-writes", "the chip refused the write ending at byte ");
}

TEST_F(FaultedTransferTest, AChipThatStopsTakingDataIsNotWaitedForBeyondTheManagersTimeout) {
  // The write with response queues behind the stalled buffer: its answer is what times out.
  sendAndExpectFailure("stall", "等待应答超时");
}

TEST_F(FaultedTransferTest, AChipThatLosesItsConfirmations) {
  // The same text as for the stall: here the data is taken, but the sender again waits for an
  // answer that does not come.
  sendAndExpectFailure("lost-confirm", "等待应答超时");
}

}  // namespace
}  // namespace klyapp::test
