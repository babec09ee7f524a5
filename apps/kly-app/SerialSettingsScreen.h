#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "apps/kly-app/SerialPortControl.h"
#include "platform/ui/core/UIButton.h"
#include "platform/ui/core/UILabel.h"

namespace klyapp {

// The chip's serial port: baud rate, data bits, stop bits and parity, applied in one 0x06
// frame, and flow control, DTR and RTS in one 0x07 frame; each shows what the chip confirmed
// in its reply, or that it answered otherwise, or not at all.
class SerialSettingsScreen final : public dajo::MH_VC_BaseViewController {
 public:
  // One setting: its choices, shown by name, stepped through with the arrows.
  struct Setting {
    std::string title;
    std::vector<std::int64_t> values;
    std::function<std::string(std::int64_t)> name;
    std::size_t chosen = 0;
    std::shared_ptr<platform::UILabel> label;
    std::int64_t value() const { return values[chosen]; }
    void choose(std::int64_t value);
  };
  enum Row : std::size_t { baud, dataBits, stopBits, parity, flow, dtr, rts, rowCount };

  static constexpr const char* kApplySerial = "Apply serial port";
  static constexpr const char* kApplyModem = "Apply modem lines";

  using Report = std::function<void(const std::string&)>;

  SerialSettingsScreen(std::shared_ptr<SerialPortControl> control, Report report);

  void viewDidLoad() override;

  // Steps one setting by one choice, -1 or +1, wrapping round.
  void step(Row row, int direction);
  Setting& setting(Row row) { return settings_[row]; }
  void applySerial();
  void applyModem();
  const std::shared_ptr<platform::UILabel>& resultLabel() const { return result_; }

 private:
  void addButton(const std::string& title, const platform::CGRect& frame,
                 std::function<void()> action);
  void show(Row row);
  void showOutcome(const SerialPortControl::Outcome& outcome);

  std::shared_ptr<SerialPortControl> control_;
  std::vector<Setting> settings_;
  std::shared_ptr<platform::UILabel> result_;
  Report report_;
};

}  // namespace klyapp
