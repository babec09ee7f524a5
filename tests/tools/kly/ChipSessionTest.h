#pragma once

#include <memory>

#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "tests/KLYBLELibrary/ManagerFixture.h"
#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/ToolOptions.h"
#include "tools/kly/link/BridgeSession.h"

namespace kly::tool {

// The tool's own session, connected on virtual time to one bridge chip on the simulated radio.
class ChipSessionTest : public test::ManagerTest {
 public:
  void SetUp() override {
    ManagerTest::SetUp();
    radio->addPeripheral(chip);
    session = BridgeSession::open(interrupt, options);
    session->waitPoweredOn(platform::seconds(3));
    session->connect(session->find("BX726-T"));
  }

  ToolOptions options;
  Interrupt interrupt;
  std::shared_ptr<platform::SimBridgeChip> chip =
      std::make_shared<platform::SimBridgeChip>("BX726-T");
  std::shared_ptr<BridgeSession> session;
};

}  // namespace kly::tool
