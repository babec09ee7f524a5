// Send a file to a bridge chip on the acknowledged write path, with progress, until the chip has
// acknowledged all of it; then count what its UART loops back on FFF1.
//   send_file FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

using platform::ByteData;

// Bytes per writeData call. The manager refuses a write while more than ten chunks wait in its
// queue, so a large file goes a piece at a time, the next once the last is through.
constexpr std::size_t kPiece = 2048;

class App : public kly::BLEAssistDelegate {
 public:
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData&, int) override {
    if (!chip && peripheral->name().value_or("").find("BX726") != std::string::npos) {
      chip = peripheral;
      kly::KLYBLEManager::getInstance()->connect(peripheral);
    }
  }
  void BLEManagerService(const std::shared_ptr<platform::CBService>&,
                         const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list,
                         const std::optional<platform::NSError>&) override {
    for (const auto& characteristic : list) {
      if (characteristic->UUID().UUIDString() == "FFF2") {
        data = characteristic;  // the chip's data channel
      }
    }
  }
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>&) override {
    if (characteristic->UUID().UUIDString() == "FFF1") {
      echoed += characteristic->value().value_or(ByteData{}).size();
    }
  }
  void BLEManagerDidPeripheralConnectUpateState(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::optional<platform::NSError>& error) override {
    lost = lost || error.has_value();
  }

  std::shared_ptr<platform::CBPeripheral> chip;
  std::shared_ptr<platform::CBCharacteristic> data;
  std::size_t echoed = 0;
  bool lost = false;
};

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: send_file FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const ByteData file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty()) {
    std::fprintf(stderr, "send_file: %s is empty or cannot be read\n", argv[1]);
    return 2;
  }

  auto radio = std::make_shared<platform::SimRadio>();
  radio->addPeripheral(std::make_shared<platform::SimBridgeChip>("BX726-1"));
  platform::setDefaultBackend(radio);

  auto app = std::make_shared<App>();
  auto manager = kly::KLYBLEManager::getInstance();
  manager->setDelegate(app);
  auto& loop = platform::RunLoop::main();
  if (!loop.runUntil([&] { return app->data != nullptr; }, platform::seconds(10))) {
    std::puts("no bridge chip set up");
    return 1;
  }

  // The chip confirms a chunk sent with response every 600 bytes or so; the event says how far
  // the acknowledged path has been acknowledged (main thread).
  std::uint64_t acknowledged = 0;
  manager->setEventCallBack([&](const kly::KLYBLEEvent& event) {
    const auto* confirmed = std::get_if<kly::KLYBLEWriteConfirmed>(&event);
    if (confirmed && confirmed->acknowledgedBytes && !confirmed->error) {
      acknowledged = *confirmed->acknowledgedBytes;
    }
  });

  const auto chunk = static_cast<std::size_t>(manager->acknowledgedChunkLength());
  std::size_t handed = 0;  // bytes the write worker handed to the link
  // Writes file[from, to) and runs the main loop until the worker has reported every chunk.
  const auto send = [&](std::size_t from, std::size_t to) {
    const ByteData piece(file.begin() + from, file.begin() + to);
    std::size_t reported = 0;
    // The callback runs on the write worker, once per chunk: hand its count to the main thread.
    const bool taken = manager->writeData(piece, app->chip, app->data, [&](std::int64_t sent) {
      loop.post([&, sent] {
        handed += static_cast<std::size_t>(sent);
        ++reported;
      });
    });
    const std::size_t chunks = (piece.size() + chunk - 1) / chunk;
    const bool done =
        taken && loop.runUntil([&] { return reported == chunks; }, platform::seconds(90));
    std::printf("progress: %zu / %zu bytes handed to the link\n", handed, file.size());
    return done && handed == to;
  };
  // Everything but the last chunk, a piece at a time.
  const std::size_t last = (file.size() - 1) / chunk * chunk;
  for (std::size_t offset = 0; offset < last; offset += kPiece) {
    if (!send(offset, std::min(last, offset + kPiece))) {
      std::puts("the write was refused or timed out (see manager->readLog())");
      return 1;
    }
  }
  // Only a chunk sent with response is acknowledged, and the manager sends one only when its
  // count reaches the threshold (600 or 2400 bytes). So that the last chunk is one, the count is
  // set past it while the worker is idle.
  manager->setWriteCount(2400);
  if (!send(last, file.size()) ||
      !loop.runUntil([&] { return acknowledged == file.size(); }, platform::seconds(10))) {
    std::printf("acknowledged up to %llu bytes only\n",
                static_cast<unsigned long long>(acknowledged));
    return 1;
  }
  std::printf("all acknowledged up to %llu bytes\n", static_cast<unsigned long long>(acknowledged));

  // Bytes handed to the link are not yet delivered: wait for what the UART loops back.
  loop.runUntil([&] { return app->echoed >= file.size() || app->lost; }, platform::seconds(30));
  std::printf("%zu bytes came back on FFF1\n", app->echoed);
  return app->echoed == file.size() ? 0 : 1;
}
