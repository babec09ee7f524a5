/*
 * Shows seven serial settings as rows stepped through with arrows, and sends them to the chip in
 * two groups. The constructor fills settings_ and picks the choices from what the control object
 * last heard from the chip; viewDidLoad() builds a row for each and the two apply buttons. step()
 * changes only the choice on the screen, and nothing is sent until applySerial() or applyModem()
 * runs. The outcome comes back later through a callback to showOutcome(), which shows it and
 * passes it on to the report function.
 */
#include "apps/kly-app/SerialSettingsScreen.h"

#include <algorithm>

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "apps/kly-app/AppButton.h"

namespace klyapp {

namespace {

using platform::CGFloat;
using platform::CGRect;

constexpr CGFloat kMargin = 16;
constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kArrowWidth = 44;

std::string number(std::int64_t value) {
  return std::to_string(value);
}

// The index is the parity number itself, so the order of the names matters: 2 gives "even". A
// number outside 0 to 4 is shown as digits.
std::string parityName(std::int64_t parity) {
  static const char* const names[] = {"none", "odd", "even", "mark", "space"};
  return parity >= 0 && parity < 5 ? names[parity] : number(parity);
}

std::string onOff(std::int64_t value) {
  return value != 0 ? "on" : "off";
}

}  // namespace

// Picks the choice by its value, not its index. A value that is not in the list leaves the choice
// as it was.
void SerialSettingsScreen::Setting::choose(std::int64_t value) {
  const auto found = std::find(values.begin(), values.end(), value);
  if (found != values.end()) {
    chosen = static_cast<std::size_t>(found - values.begin());
  }
}

SerialSettingsScreen::SerialSettingsScreen(std::shared_ptr<SerialPortControl> control,
                                           Report report)
    : MH_VC_BaseViewController(std::nullopt, std::nullopt),
      control_(std::move(control)),
      report_(std::move(report)) {
  setTitle("Serial settings");
  // The order must be that of the Row enum, because settings_[baud] and the others index this
  // list. The labels stay null until viewDidLoad() makes them.
  settings_ = {
      {"Baud rate",
       {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600},
       number,
       0,
       nullptr},
      {"Data bits", {5, 6, 7, 8}, number, 0, nullptr},
      {"Stop bits", {1, 2}, number, 0, nullptr},
      {"Parity", {0, 1, 2, 3, 4}, parityName, 0, nullptr},
      {"Flow control", {0, 1}, onOff, 0, nullptr},
      {"DTR", {0, 1}, onOff, 0, nullptr},
      {"RTS", {0, 1}, onOff, 0, nullptr},
  };
  // Until the chip has confirmed settings on this link, the screen starts from 115200 baud, 8 data
  // bits, 1 stop bit and no parity.
  const kly::SerialBaudItem serial =
      control_->serial().value_or(kly::SerialBaudItem{115200, 8, 1, 0});
  settings_[baud].choose(serial.baudRate);
  settings_[dataBits].choose(serial.dataBit);
  settings_[stopBits].choose(serial.stopBit);
  settings_[parity].choose(serial.parity);
  const kly::SerialModemItem& modem = control_->modem();
  // The rows offer only 0 and 1, so the reported values are brought down to these two before the
  // lookup.
  settings_[flow].choose(modem.flow == 1 ? 1 : 0);
  settings_[dtr].choose(modem.dtr != 0 ? 1 : 0);
  settings_[rts].choose(modem.rts != 0 ? 1 : 0);
}

void SerialSettingsScreen::addButton(const std::string& title, const CGRect& frame,
                                     std::function<void()> action) {
  addAppButton(*view(), lifetime(), title, std::move(action))->setFrame(frame);
}

void SerialSettingsScreen::viewDidLoad() {
  MH_VC_BaseViewController::viewDidLoad();
  const auto root = view();
  const CGFloat width = root->bounds().size.width;
  // The rows run down from y = 8: four serial rows end at 184, where the first apply button goes,
  // the three modem rows start at 236, the second button is at 368 and the result label at 420.
  CGFloat y = 8;
  for (std::size_t i = 0; i < settings_.size(); ++i) {
    const Row row = static_cast<Row>(i);
    auto title = std::make_shared<platform::UILabel>(CGRect{kMargin, y, 120, kRowHeight});
    title->setText(settings_[i].title);
    root->addSubview(title);
    // The arrows and the value are placed from the right edge: at a width of 375 the left arrow
    // starts at 187, the value at 231 and the right arrow at 315, ending 16 short of the edge.
    addButton("‹", {width - kMargin - 3 * kArrowWidth - 40, y, kArrowWidth, kRowHeight},
              [this, row] { step(row, -1); });
    auto value = std::make_shared<platform::UILabel>(
        CGRect{width - kMargin - 2 * kArrowWidth - 40, y, kArrowWidth + 40, kRowHeight});
    value->setTextAlignment(platform::NSTextAlignment::center);
    root->addSubview(value);
    // Kept in the setting, so that show() can rewrite it after each step.
    settings_[i].label = value;
    addButton("›", {width - kMargin - kArrowWidth, y, kArrowWidth, kRowHeight},
              [this, row] { step(row, +1); });
    show(row);
    y += kRowHeight;
    if (row == parity) {
      addButton(kApplySerial, {kMargin, y, width - 2 * kMargin, kRowHeight},
                [this] { applySerial(); });
      y += kRowHeight + 8;
    }
  }
  addButton(kApplyModem, {kMargin, y, width - 2 * kMargin, kRowHeight}, [this] { applyModem(); });
  y += kRowHeight + 8;
  result_ = std::make_shared<platform::UILabel>(CGRect{kMargin, y, width - 2 * kMargin, 80});
  result_->setNumberOfLines(0);
  result_->setAutoresizingMask(platform::UIViewAutoresizing::flexibleWidth);
  result_->setFont(platform::UIFont::systemFontOfSize(14));
  root->addSubview(result_);
}

void SerialSettingsScreen::step(Row row, int direction) {
  Setting& setting = settings_[row];
  const std::size_t count = setting.values.size();
  // Adding count first keeps the sum from going below zero: with four choices, -1 from choice 0
  // gives (0 + 4 - 1) % 4 = 3, and +1 from choice 3 gives 8 % 4 = 0.
  setting.chosen =
      static_cast<std::size_t>(static_cast<std::ptrdiff_t>(setting.chosen + count) + direction) %
      count;
  show(row);
}

void SerialSettingsScreen::show(Row row) {
  Setting& setting = settings_[row];
  // Without a label, before viewDidLoad(), a step still changes the choice; the row shows it once
  // it is built.
  if (setting.label) {
    setting.label->setText(setting.name(setting.value()));
  }
}

void SerialSettingsScreen::applySerial() {
  const kly::SerialBaudItem wanted{settings_[baud].value(), settings_[dataBits].value(),
                                   settings_[stopBits].value(), settings_[parity].value()};
  // The reply or the deadline can come after the screen has gone, so the callback checks the
  // lifetime before it touches the screen.
  if (!control_->setSerialBaud(wanted, [weak = lifetime(), this](const auto& outcome) {
        if (!weak.expired()) {
          showOutcome(outcome);
        }
      })) {
    dajo::showQuickTipMessage(*this, "The chip is still answering a request");
    return;
  }
  dajo::showLoadingWithText(*this, "Waiting for the chip");
}

void SerialSettingsScreen::applyModem() {
  const kly::SerialModemItem wanted{static_cast<std::uint8_t>(settings_[flow].value()),
                                    settings_[dtr].value(), settings_[rts].value()};
  if (!control_->setSerialModem(wanted, [weak = lifetime(), this](const auto& outcome) {
        if (!weak.expired()) {
          showOutcome(outcome);
        }
      })) {
    dajo::showQuickTipMessage(*this, "The chip is still answering a request");
    return;
  }
  dajo::showLoadingWithText(*this, "Waiting for the chip");
}

// Needs result_, which viewDidLoad() creates. A refusal or a missed deadline is shown in full,
// while a confirmation gets a short message and leaves the details to the label.
void SerialSettingsScreen::showOutcome(const SerialPortControl::Outcome& outcome) {
  result_->setText(outcome.text);
  if (report_) {
    report_(outcome.text);
  }
  if (outcome.confirmed) {
    dajo::showSuccessMessage(*this, "Confirmed by the chip", false);
  } else {
    dajo::showLongFailedMessage(*this, outcome.text);
  }
}

}  // namespace klyapp
