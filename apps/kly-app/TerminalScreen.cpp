/*
 * Runs the terminal: it sends typed lines, hex bytes and files to the chip, and shows what comes
 * back as text or hex. Everything sent goes through startTransfer(), which allows one transfer at
 * a time and keeps its counts and outcome for the labels. Received bytes go into log_ at once,
 * while the display and the report follow on two separate timers. The menu leads to other screens
 * and switches the modem lines through the control object. Several methods can run before
 * viewDidLoad() and then only store their state, and leaving the screen for good ends the link.
 */
#include "apps/kly-app/TerminalScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "KLYBLELibrary/ByteUtils.h"
#include "apps/kly-app/AppButton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIImage.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/UINavigationBar.h"
#include "platform/ui/screens/UINavigationController.h"

namespace klyapp {

namespace {

using platform::CGFloat;
using platform::CGRect;
using platform::UIColor;
using platform::UIFont;

constexpr CGFloat kMargin = 8;
constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kButtonWidth = 52;
constexpr CGFloat kMenuWidth = 180;
// What came back is shown again at most this often, however fast it comes.
constexpr platform::Duration kReceivedUpdate = platform::seconds(0.1);
// What came back is reported once it has gone quiet for this long.
constexpr platform::Duration kQuietReport = platform::seconds(0.5);

const UIFont kStatusFont = UIFont::systemFontOfSize(13);
const UIFont kReceivedFont = UIFont("Monospace", 14);

// The menu shows this title and hands it back when chosen. toggleModem() goes by how it starts, so
// the wording here and the test there must change together.
std::string dtrTitle(const kly::SerialModemItem& modem) {
  return std::string("DTR: ") + (modem.dtr != 0 ? "on" : "off");
}
std::string rtsTitle(const kly::SerialModemItem& modem) {
  return std::string("RTS: ") + (modem.rts != 0 ? "on" : "off");
}
std::string flowTitle(const kly::SerialModemItem& modem) {
  // Only 1 counts as on here, as in toggleModem(), while DTR and RTS count any value but 0 as on.
  return std::string("Flow control: ") + (modem.flow == 1 ? "on" : "off");
}

// The bytes of typed hex text: a leading "0x" (the hex keyboard's) is dropped, blanks are
// allowed between digits; anything else is refused.
std::optional<platform::ByteData> hexBytes(std::string text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.erase(0, 2);
  }
  // Blanks go after the prefix, so "0x41 42" becomes "4142" and then two bytes. Text that is only
  // "0x" or blanks ends up empty and is refused below.
  std::erase_if(text, [](char c) { return c == ' '; });
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        // The cast is needed because isxdigit() is undefined for negative values, which a plain
        // char can hold when the text is not ASCII.
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  return kly::ByteUtils::convertHexStrToData(text);
}

}  // namespace

TerminalScreen::TerminalScreen(std::shared_ptr<BridgeLink> link,
                               std::shared_ptr<SerialPortControl> control, Actions actions)
    : MH_VC_BaseViewController(std::nullopt, std::nullopt),
      link_(std::move(link)),
      control_(std::move(control)),
      actions_(std::move(actions)) {
  const auto& peripheral = link_->peripheral();
  // The title falls back to "Terminal" both when there is no peripheral and when it has no name.
  setTitle(peripheral ? peripheral->name().value_or("Terminal") : "Terminal");
}

void TerminalScreen::viewDidLoad() {
  MH_VC_BaseViewController::viewDidLoad();
  using platform::UIViewAutoresizing;
  const auto root = view();
  const CGRect bounds = root->bounds();
  const CGFloat top = 0;
  const CGFloat width = bounds.size.width;

  rightBarItem(platform::UIImage::imageNamed("default_navgation_more.png"), [this] { showMenu(); });

  // Two lines each: the counts, and the last outcome with the chip's status.
  counts_ = std::make_shared<platform::UILabel>(CGRect{kMargin, top + 4, width - 2 * kMargin, 34});
  status_ = std::make_shared<platform::UILabel>(CGRect{kMargin, top + 38, width - 2 * kMargin, 34});
  for (const auto& label : {counts_, status_}) {
    label->setNumberOfLines(2);
    label->setFont(kStatusFont);
    label->setTextColor(UIColor::darkGrayColor());
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    root->addSubview(label);
  }
  progress_ = std::make_shared<platform::UIProgressView>();
  progress_->setFrame({kMargin, top + 74, width - 2 * kMargin, 2});
  root->addSubview(progress_);

  scroll_ = std::make_shared<platform::UIScrollView>();
  scroll_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
  root->addSubview(scroll_);
  received_ = std::make_shared<platform::UILabel>();
  received_->setFont(kReceivedFont);
  received_->setNumberOfLines(0);
  scroll_->addSubview(received_);

  modeButton_ = addAppButton(*root, lifetime(), "Text", [this] { setHexMode(!hexMode_); });
  field_ = std::make_shared<platform::UITextField>();
  field_->setPlaceholder("Type here");
  field_->setBackgroundColor(UIColor::whiteColor());
  // A draft set before the view existed is put into the field here.
  field_->setText(draft_);
  // The field takes the focus on its own; in hex mode the tap also brings up the keyboard.
  field_->addTarget(
      lifetime(),
      [this](platform::UIControl&) {
        if (hexMode_) {
          showKeyboard(true);
        }
      },
      platform::UIControlEvents::touchUpInside);
  root->addSubview(field_);
  sendButton_ = addAppButton(*root, lifetime(), "Send", [this] { sendField(); });
  fileButton_ = addAppButton(*root, lifetime(), "File", [this] {
    if (actions_.openFiles) {
      actions_.openFiles();
    }
  });

  keyboard_ = std::make_shared<kly::MRHexKeyboard>(field_);
  keyboard_->setDoneAction([this] { showKeyboard(false); });
  keyboard_->setHidden(true);
  root->addSubview(keyboard_);

  // The navigation sizes the view once it is built: the input stays along the bottom edge.
  const auto bottom = UIViewAutoresizing::flexibleTopMargin;
  modeButton_->setAutoresizingMask(bottom);
  field_->setAutoresizingMask(bottom | UIViewAutoresizing::flexibleWidth);
  sendButton_->setAutoresizingMask(bottom | UIViewAutoresizing::flexibleLeftMargin);
  fileButton_->setAutoresizingMask(bottom | UIViewAutoresizing::flexibleLeftMargin);
  keyboard_->setAutoresizingMask(bottom | UIViewAutoresizing::flexibleWidth);
  scroll_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                               UIViewAutoresizing::flexibleHeight);
  // Needs the buttons, the field, the keyboard, the progress bar and the scroll view, so it comes
  // after all of them are made.
  layoutInput();
  showCounts();
  showStatus();
  showReceived();
}

void TerminalScreen::viewDidDisappear(bool animated) {
  MH_VC_BaseViewController::viewDidDisappear(animated);
  // Left by the back swipe or the back button: the link goes with the screen.
  const auto navigation = navigationController();
  // This also runs when another screen is pushed on top. The terminal is then still in the
  // navigation's list and the link stays up; only when it is no longer there, or there is no
  // navigation, has it been left.
  const bool left =
      !navigation ||
      std::find(navigation->viewControllers().begin(), navigation->viewControllers().end(),
                shared_from_this()) == navigation->viewControllers().end();
  if (left) {
    // The typed text is saved before the link is ended.
    draft_ = draft();
    link_->disconnect();
  }
}

void TerminalScreen::report(const std::string& line) const {
  if (actions_.report) {
    actions_.report(line);
  }
}

// The field holds the current text once it exists; before that draft_ does.
std::string TerminalScreen::draft() const {
  return field_ ? field_->text() : draft_;
}

void TerminalScreen::setDraft(std::string text) {
  draft_ = std::move(text);
  if (field_) {
    field_->setText(draft_);
  }
}

// Places the input row at the bottom, or right above the hex keyboard when that is shown, and
// gives the scroll view the height left between the progress bar and the row. It must run again
// whenever the keyboard is shown or hidden, as showKeyboard() does.
void TerminalScreen::layoutInput() {
  const CGRect bounds = view()->bounds();
  const CGFloat width = bounds.size.width;
  const bool keyboardShown = !keyboard_->isHidden();
  const CGFloat keyboardTop = bounds.size.height - kly::MRHexKeyboard::kHeight;
  const CGFloat rowY = (keyboardShown ? keyboardTop : bounds.size.height) - kRowHeight;
  keyboard_->setFrame({0, keyboardTop, width, kly::MRHexKeyboard::kHeight});
  CGFloat x = kMargin;
  modeButton_->setFrame({x, rowY, kButtonWidth, kRowHeight});
  x += kButtonWidth + kMargin;
  // The field takes what the three buttons and the margins leave. At a width of 375 it starts at
  // 68 and is 375 - 68 - 120 - 8 = 179 wide; Send is then at 255 and File at 315, ending 8 short
  // of the edge.
  const CGFloat fieldWidth = width - x - 2 * (kButtonWidth + kMargin) - kMargin;
  field_->setFrame({x, rowY + 6, fieldWidth, kRowHeight - 12});
  x += fieldWidth + kMargin;
  sendButton_->setFrame({x, rowY, kButtonWidth, kRowHeight});
  x += kButtonWidth + kMargin;
  fileButton_->setFrame({x, rowY, kButtonWidth, kRowHeight});
  const CGFloat scrollTop = progress_->frame().maxY() + 4;
  // On a low view the row can reach above the progress bar; the height is then held at 0 instead
  // of going negative.
  scroll_->setFrame({0, scrollTop, width, std::max<CGFloat>(0, rowY - scrollTop - 4)});
  // The text is wrapped to the scroll view's width and scrolled by its height, so a new frame
  // means measuring again.
  showReceived();
}

void TerminalScreen::showKeyboard(bool shown) {
  keyboard_->setHidden(!shown);
  layoutInput();
}

void TerminalScreen::setHexMode(bool hex) {
  hexMode_ = hex;
  // Before viewDidLoad() there is no button to retitle and nothing to redraw, so only the mode is
  // stored.
  if (!modeButton_) {
    return;
  }
  modeButton_->setTitle(hex ? "Hex" : "Text", platform::UIControlState::normal);
  // Going back to text hides the hex keyboard. Going to hex does not show it; a tap on the field
  // does.
  if (!hex) {
    showKeyboard(false);
  }
  showReceived();
}

// In hex mode the field's digits are sent as the bytes they spell; in text mode the characters go
// as they are with a line feed added. "41" is thus one byte in hex mode and three in text mode:
// '4', '1' and the line feed.
void TerminalScreen::sendField() {
  const std::string text = field_->text();
  if (text.empty()) {
    dajo::showQuickTipMessage(*this, "Nothing to send");
    return;
  }
  if (hexMode_) {
    const auto bytes = hexBytes(text);
    if (!bytes) {
      dajo::showFailedMessage(*this, "Not hex: type the digits 0-9 and A-F");
      return;
    }
    startTransfer(*bytes, std::to_string(bytes->size()) + " bytes", true);
    return;
  }
  platform::ByteData bytes(text.begin(), text.end());
  bytes.push_back('\n');
  startTransfer(std::move(bytes), "the line", true);
}

void TerminalScreen::sendFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    dajo::showFailedMessage(*this,
                            "Cannot read " + path.filename().string() + ": " + error.message());
    return;
  }
  // Checked before reading, so that a file over the limit is not loaded into memory.
  if (size > kMaxFileBytes) {
    dajo::showFailedMessage(*this, path.filename().string() + " is larger than 16 MiB");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  platform::ByteData bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened sets the stream's fail bit without its end bit, and is caught
  // here before it could pass for an empty one.
  if (!in.good() && !in.eof()) {
    dajo::showFailedMessage(*this, "Cannot read " + path.filename().string());
    return;
  }
  if (bytes.empty()) {
    dajo::showQuickTipMessage(*this, path.filename().string() + " is empty");
    return;
  }
  startTransfer(std::move(bytes), path.filename().string(), false);
}

// Starts sending the bytes unless a transfer is running or the link is down, in which case it
// shows a message and leaves the field and the last outcome alone. `what` names the load in
// messages and reports; `clearsField` is set for typed input and not for files.
void TerminalScreen::startTransfer(platform::ByteData bytes, const std::string& what,
                                   bool clearsField) {
  if (transfer_ && !transfer_->isFinished()) {
    dajo::showQuickTipMessage(*this, "Wait for the transfer under way");
    return;
  }
  if (link_->state() != BridgeLink::State::connected) {
    dajo::showFailedMessage(*this, "Not connected");
    return;
  }
  // The field's text as it is now, kept to be compared with the field when the transfer ends. The
  // user can go on typing in between.
  const std::string sentText = clearsField ? field_->text() : std::string();
  lastOutcome_ = "sending " + what;
  progress_->setProgress(0, false);
  transfer_ = Transfer::start(
      *link_, std::move(bytes),
      [this](const Transfer::Counts& counts) {
        // Kept in a member because showCounts() also runs when bytes arrive, apart from any
        // progress of the transfer.
        lastCounts_ = counts;
        // The bar follows what the chip has acknowledged, not what was handed to the link: 512 of
        // 2048 bytes acknowledged gives 0.25. A total of 0 counts as done, which avoids dividing
        // by zero.
        progress_->setProgress(counts.total == 0 ? 1.0F
                                                 : static_cast<float>(counts.acknowledged) /
                                                       static_cast<float>(counts.total),
                               false);
        showCounts();
      },
      [this, what, sentText, clearsField](const Transfer::Counts& counts,
                                          const std::optional<std::string>& failure) {
        lastCounts_ = counts;
        const std::string countsText =
            std::to_string(counts.handed) + " of " + std::to_string(counts.total) +
            " bytes handed to the link, " + std::to_string(counts.acknowledged) +
            " acknowledged by the chip";
        report(
            (failure ? "not sent whole: " + what + ": " + *failure + "; " : "sent " + what + ": ") +
            countsText);
        // After a failure the bar stays where it stopped and the text stays in the field, so that
        // it can be sent again.
        if (failure) {
          lastOutcome_ = what + " not sent whole";
          dajo::showLongFailedMessage(*this, *failure);
        } else {
          lastOutcome_ = what + " acknowledged";
          progress_->setProgress(1, false);
          // Only what went whole leaves the field; a line typed meanwhile stays.
          if (clearsField && field_->text() == sentText) {
            field_->setText("");
          }
        }
        showCounts();
      });
}

void TerminalScreen::clear() {
  log_.clear();
  showReceived();
}

// Builds the titles anew each time, so that the DTR, RTS and flow lines show the state the control
// object holds at that moment.
void TerminalScreen::showMenu() {
  const auto& modem = control_->modem();
  const std::vector<std::string> titles = {
      kMenuSerialSettings, dtrTitle(modem), rtsTitle(modem), flowTitle(modem),
      kMenuClear,          kMenuDisconnect, kMenuHelp};
  // Under the bar button, at the right end of the bar.
  const auto navigation = navigationController();
  // The bar's place is needed in window coordinates, which a null target view stands for. Without
  // a navigation a bar 44 high is assumed, so a view 375 wide gives the point (353, 44).
  const CGRect bar = navigation ? navigation->navigationBar()->convertRectToView(
                                      navigation->navigationBar()->bounds(), nullptr)
                                : CGRect{0, 0, view()->bounds().size.width, 44};
  const platform::CGPoint point{bar.maxX() - 22, bar.maxY()};
  menu_ = dajo::PopupMenu::showAtPoint(
      point, titles, std::nullopt, kMenuWidth,
      [weak = lifetime(), this](std::int64_t, const std::string& title, dajo::PopupMenu&) {
        if (!weak.expired()) {
          // After the menu has closed: an action may push a screen or leave this one.
          platform::RunLoop::main().post([weak, this, title] {
            // Checked a second time, because the screen may go between the post and the moment the
            // run loop gets to it.
            if (!weak.expired()) {
              menuSelected(title);
            }
          });
        }
      },
      [count = titles.size()](dajo::PopupMenu& menu) {
        menu.setMaxVisibleCount(static_cast<std::int64_t>(count));
      });
}

void TerminalScreen::menuSelected(const std::string& title) {
  report("menu: " + title);
  if (title == kMenuSerialSettings) {
    if (actions_.openSerialSettings) {
      actions_.openSerialSettings();
    }
  } else if (title == kMenuClear) {
    clear();
  } else if (title == kMenuDisconnect) {
    link_->disconnect();
  } else if (title == kMenuHelp) {
    if (actions_.openHelp) {
      actions_.openHelp();
    }
  } else {
    // What is left are the DTR, RTS and flow lines. Their titles change with the state, so they
    // cannot be compared with a constant; a new menu line needs its own branch above.
    toggleModem(title);
  }
}

// Asks the chip to switch one line and leave the other two. The request starts from a copy of the
// control object's values, and these change only with the chip's reply, so a request without an
// answer leaves the menu as it was.
void TerminalScreen::toggleModem(const std::string& line) {
  if (transfer_ && !transfer_->isFinished()) {
    dajo::showQuickTipMessage(*this, "Wait for the transfer under way");
    return;
  }
  kly::SerialModemItem modem = control_->modem();
  // Goes by the start of the title, since the rest is the state: both "DTR: on" and "DTR: off" end
  // up here. The new value comes from the copied settings, not from the title.
  if (line.starts_with("DTR")) {
    modem.dtr = modem.dtr != 0 ? 0 : 1;
  } else if (line.starts_with("RTS")) {
    modem.rts = modem.rts != 0 ? 0 : 1;
  } else {
    // A flow value other than 0 and 1 counts as off, as in flowTitle(), and so becomes 1.
    modem.flow = modem.flow == 1 ? 0 : 1;
  }
  const bool sent = control_->setSerialModem(
      modem, [weak = lifetime(), this](const SerialPortControl::Outcome& o) {
        if (weak.expired()) {
          return;
        }
        report(o.text);
        if (o.confirmed) {
          // The control object stores the reply before it calls back, so modem() already gives the
          // confirmed values here.
          dajo::showSuccessMessage(*this, SerialPortControl::describe(control_->modem()), true);
        } else {
          dajo::showLongFailedMessage(*this, o.text);
        }
        showStatus();
      });
  if (!sent) {
    dajo::showQuickTipMessage(*this, "The chip is still answering a request");
  }
}

// The bytes are logged at once, and drawing and reporting are put off, so that a fast stream does
// not lay out the whole text for each packet.
void TerminalScreen::linkReceived(const platform::ByteData& bytes) {
  log_.append(bytes);
  scheduleReceivedUpdate();
  scheduleQuietReport();
}

// Starts the quiet time again with each packet: bytes at 0, 0.3 and 0.6 s give a single report at
// about 1.1 s.
void TerminalScreen::scheduleQuietReport() {
  auto& loop = platform::RunLoop::main();
  // The address of log_ serves as the key for this timer. The display update is scheduled under
  // `this`, so cancelling here does not stop it.
  loop.cancelAll(&log_);
  loop.schedule(
      kQuietReport,
      [weak = lifetime(), this] {
        if (!weak.expired()) {
          // Eight hex digits and the closing zero fit in the 16 characters.
          char crc[16];
          std::snprintf(crc, sizeof crc, "%08x", log_.crc32());
          // One line of report: the line breaks that came are written as \n.
          std::string tail;
          for (const char c : log_.text(16)) {
            tail += c == '\n' ? std::string("\\n") : std::string(1, c);
          }
          report("received " + std::to_string(log_.sinceClear()) +
                 " bytes since the last clear (crc32 " + crc + "), ending \"" + tail + "\"");
        }
      },
      &log_);
}

// Unlike the quiet report, an update already scheduled is left to run and later packets share it.
// The text therefore keeps moving during a steady stream, where restarting the timer would hold it
// back until a pause.
void TerminalScreen::scheduleReceivedUpdate() {
  if (updatePending_) {
    return;
  }
  updatePending_ = true;
  platform::RunLoop::main().schedule(
      kReceivedUpdate,
      [weak = lifetime(), this] {
        if (!weak.expired()) {
          // Cleared when the update runs, so that the next packet can schedule another.
          updatePending_ = false;
          showReceived();
          showCounts();
        }
      },
      this);
}

void TerminalScreen::linkModemStatus(const kly::ModemNotifyItem& status) {
  modemStatus_ = status;
  showStatus();
}

// Draws the end of the log again in the current mode, sizes the label to the wrapped text and
// scrolls to the bottom. Only the last kShownBytes are laid out, however much the log keeps.
void TerminalScreen::showReceived() {
  if (!received_) {
    return;
  }
  const std::string text = hexMode_ ? log_.hex(kShownBytes) : log_.text(kShownBytes);
  const CGFloat width = scroll_->bounds().size.width - 2 * kMargin;
  const platform::CGSize size = platform::textSize(text, kReceivedFont, width, 0);
  received_->setText(text);
  received_->setFrame({kMargin, kMargin, width, size.height});
  scroll_->setContentSize({scroll_->bounds().size.width, size.height + 2 * kMargin});
  // The newest bytes in sight.
  scroll_->setContentOffset(
      {0, std::max<CGFloat>(0, size.height + 2 * kMargin - scroll_->bounds().size.height)});
}

// Puts the last transfer's counts next to the total received, then refreshes the status line too,
// so callers that change lastOutcome_ need only this call.
void TerminalScreen::showCounts() {
  if (!counts_) {
    return;
  }
  std::string text = "handed to the link " + std::to_string(lastCounts_.handed) +
                     " · acknowledged by the chip " + std::to_string(lastCounts_.acknowledged) +
                     " · received " + std::to_string(log_.total());
  counts_->setText(text);
  showStatus();
}

void TerminalScreen::showStatus() {
  if (!status_) {
    return;
  }
  // The parts are joined from left to right, and one that is not known yet is left out with its
  // separator. The modem signals appear after the first status from the chip.
  std::string text = lastOutcome_.empty() ? std::string() : lastOutcome_ + " · ";
  if (modemStatus_) {
    const auto& m = *modemStatus_;
    text += "CTS " + std::to_string(m.modemCts) + " DSR " + std::to_string(m.modemDsr) + " RI " +
            std::to_string(m.modemRi) + " DCD " + std::to_string(m.modemDcd) + " · ";
  }
  // A true sendCallBack() is shown as a full buffer. It is read only when this line is redrawn, so
  // the text shows the state at the last refresh.
  text += std::string("send buffer ") + (link_->manager().sendCallBack() ? "full" : "ready");
  status_->setText(text);
}

}  // namespace klyapp
