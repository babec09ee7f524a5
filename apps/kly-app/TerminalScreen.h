#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/PopupMenu.h"
#include "KLYBLELibrary/MRHexKeyboard.h"
#include "apps/kly-app/BridgeLink.h"
#include "apps/kly-app/ReceivedLog.h"
#include "apps/kly-app/SerialPortControl.h"
#include "apps/kly-app/Transfer.h"
#include "platform/ui/controls/UIProgressView.h"
#include "platform/ui/controls/UIScrollView.h"
#include "platform/ui/core/UIButton.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UITextField.h"

namespace klyapp {

// The connected chip: what it sends (text or hex, the last part of it kept), a field for what
// to send (with the hex keyboard in hex mode), sending a line or a file with progress and the
// two counts, and the modem inputs and send-buffer state of the chip's 0x88 packets. The bar
// button opens a menu: serial settings, modem lines, clear, disconnect, help.
class TerminalScreen final : public dajo::MH_VC_BaseViewController, public BridgeLinkObserver {
 public:
  // What the screen asks of the app.
  struct Actions {
    std::function<void()> openSerialSettings;
    std::function<void()> openFiles;
    std::function<void()> openHelp;
    // A line of what happened, for the app's report.
    std::function<void(const std::string&)> report;
  };
  // The menu's rows, in order.
  static constexpr const char* kMenuSerialSettings = "Serial settings";
  static constexpr const char* kMenuClear = "Clear";
  static constexpr const char* kMenuDisconnect = "Disconnect";
  static constexpr const char* kMenuHelp = "Help";
  // Bytes of what came back that the screen shows; the log keeps more.
  static constexpr std::size_t kShownBytes = 2048;
  // The largest file sent: it is read whole before it goes.
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} * 1024 * 1024;

  TerminalScreen(std::shared_ptr<BridgeLink> link, std::shared_ptr<SerialPortControl> control,
                 Actions actions);

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

  // The text typed and not yet sent, kept for the next connection when the link ends.
  std::string draft() const;
  void setDraft(std::string text);

  void sendField();
  void sendFile(const std::filesystem::path& path);
  bool isHexMode() const { return hexMode_; }
  void setHexMode(bool hex);
  void showMenu();
  void clear();

  void linkReceived(const platform::ByteData& bytes) override;
  void linkModemStatus(const kly::ModemNotifyItem& status) override;

  const std::shared_ptr<platform::UITextField>& field() const { return field_; }
  const std::shared_ptr<kly::MRHexKeyboard>& keyboard() const { return keyboard_; }
  const std::shared_ptr<platform::UILabel>& receivedLabel() const { return received_; }
  const std::shared_ptr<platform::UILabel>& countsLabel() const { return counts_; }
  const std::shared_ptr<platform::UILabel>& statusLabel() const { return status_; }
  const ReceivedLog& receivedLog() const { return log_; }
  const std::shared_ptr<Transfer>& transfer() const { return transfer_; }

 private:
  void startTransfer(platform::ByteData bytes, const std::string& what, bool clearsField);
  void showKeyboard(bool shown);
  void layoutInput();
  void showReceived();
  void scheduleReceivedUpdate();
  void showCounts();
  void showStatus();
  void menuSelected(const std::string& title);
  void toggleModem(const std::string& line);
  void report(const std::string& line) const;
  // Once nothing has come for a while, says how much came.
  void scheduleQuietReport();

  std::shared_ptr<BridgeLink> link_;
  std::shared_ptr<SerialPortControl> control_;
  Actions actions_;
  std::string draft_;
  bool hexMode_ = false;
  ReceivedLog log_;
  bool updatePending_ = false;
  std::shared_ptr<Transfer> transfer_;
  Transfer::Counts lastCounts_;
  std::string lastOutcome_;
  std::optional<kly::ModemNotifyItem> modemStatus_;
  std::shared_ptr<platform::UILabel> counts_;
  std::shared_ptr<platform::UILabel> status_;
  std::shared_ptr<platform::UIProgressView> progress_;
  std::shared_ptr<platform::UIScrollView> scroll_;
  std::shared_ptr<platform::UILabel> received_;
  std::shared_ptr<platform::UIButton> modeButton_;
  std::shared_ptr<platform::UITextField> field_;
  std::shared_ptr<platform::UIButton> sendButton_;
  std::shared_ptr<platform::UIButton> fileButton_;
  std::shared_ptr<kly::MRHexKeyboard> keyboard_;
  std::shared_ptr<dajo::PopupMenu> menu_;
};

}  // namespace klyapp
