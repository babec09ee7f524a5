/*
 * Drives the BlueZ backend through the sdbus-c++ binding against a tiny daemon that offers only an
 * adapter. Daemon and central have their own bus connections but share one run loop, so neither
 * side makes progress unless a test runs that loop. A change of the adapter's power travels as a
 * D-Bus signal over the private bus to the backend, and the tests see it as a "state N" event in
 * the recorder.
 */
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/SdbusBluezBus.h"
#include "tests/platform/bluetooth/BluetoothRecorder.h"
#include "tests/support/Counterpart.h"
#include "tests/support/PrivateBus.h"

namespace platform::testing {
namespace {

using namespace std::chrono_literals;

// A connection on the loop, for the stand-in daemon.
class ConnectionSource final : public RunLoop::Source {
 public:
  ConnectionSource(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection)
      : loop_(loop), connection(std::move(connection)) {
    loop_.addSource(*this);
  }
  // Runs before the connection member is destroyed, so the loop has let go of the descriptor by
  // the time it closes.
  ~ConnectionSource() override { loop_.removeSource(*this); }
  ConnectionSource(const ConnectionSource&) = delete;
  ConnectionSource& operator=(const ConnectionSource&) = delete;
  bool dispatch() override { return connection->processPendingRequest(); }
  Wait wait() const override {
    const auto data = connection->getEventLoopPollData();
    const int ms = data.getPollTimeout();
    // A negative timeout from sd-bus means no deadline and becomes nullopt; 0 stays 0, so work
    // already due does not wait.
    return {data.fd, data.events,
            ms < 0 ? std::nullopt : std::optional<Duration>(std::chrono::milliseconds(ms))};
  }

 private:
  RunLoop& loop_;

 public:
  std::unique_ptr<sdbus::IConnection> connection;
};

// An adapter-only daemon under the name org.bluez (or, without a name, another program that
// serves an object of the same path), on the same loop.
struct AdapterDaemon {
  explicit AdapterDaemon(RunLoop& loop, bool ownsTheName = true)
      : source(loop, ownsTheName ? sdbus::createSystemBusConnection("org.bluez")
                                 : sdbus::createSystemBusConnection()),
        root(sdbus::createObject(*source.connection, "/")),
        adapter(sdbus::createObject(*source.connection, "/org/bluez/hci0")) {
    // The InterfacesAdded signal below needs an object manager at the path or above it, so the
    // root comes first.
    root->addObjectManager();
    root->finishRegistration();
    adapter->registerProperty("Powered").onInterface("org.bluez.Adapter1").withGetter([this] {
      return powered;
    });
    adapter->registerProperty("Address").onInterface("org.bluez.Adapter1").withGetter([] {
      return std::string("00:11:22:33:44:55");
    });
    adapter->finishRegistration();
    adapter->emitInterfacesAddedSignal();
  }
  // The value changes before the signal, because emitting it calls the getter to fill in the new
  // value.
  void setPowered(bool on) {
    powered = on;
    adapter->emitPropertiesChangedSignal("org.bluez.Adapter1", {"Powered"});
  }

  bool powered = true;
  // Declared before the objects, so that it is destroyed after them: they use its connection.
  ConnectionSource source;
  std::unique_ptr<sdbus::IObject> root;
  std::unique_ptr<sdbus::IObject> adapter;
};

class SdbusBluezBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().empty()) {
      return testing_support::missingCounterpart(
          "dbus-daemon could not be started (package dbus): no private bus");
    }
    recorder->loop = &loop;
  }
  void startCentral() {
    backend = BluezBackend::create(loop, std::make_unique<SdbusBluezBus>(loop));
    central = std::make_unique<CBCentralManager>(
        recorder, CBOptions{{CBCentralManagerOptionShowPowerAlertKey, false}}, backend);
  }
  bool waitFor(const std::string& event) {
    return loop.runUntil([&] { return recorder->has(event); }, 5s);
  }

  // First member, so the bus address is set before anything connects and the bus outlives the
  // central and backend.
  PrivateBus bus;
  RunLoop loop{std::make_shared<SystemClock>()};
  std::shared_ptr<BluetoothRecorder> recorder = std::make_shared<BluetoothRecorder>();
  std::shared_ptr<BluezBackend> backend;
  std::unique_ptr<CBCentralManager> central;
};

TEST_F(SdbusBluezBusTest, NoDaemonOnTheBusIsUnsupported) {
  startCentral();
  EXPECT_TRUE(waitFor("state 2"));
  EXPECT_FALSE(recorder->offLoopThread);
}

// Another program's signal on the daemon's paths is not the daemon's word.
TEST_F(SdbusBluezBusTest, SignalsFromAnyoneButTheDaemonAreIgnored) {
  AdapterDaemon daemon(loop);
  AdapterDaemon impostor(loop, false);
  startCentral();
  ASSERT_TRUE(waitFor("state 5"));
  impostor.setPowered(false);
  // Absence cannot be waited for, so the loop runs a fixed time; the daemon's own signal
  // afterwards shows that the same change does get through.
  loop.runFor(200ms);
  EXPECT_FALSE(recorder->has("state 4"));
  daemon.setPowered(false);
  EXPECT_TRUE(waitFor("state 4"));
}

TEST_F(SdbusBluezBusTest, FollowsTheAdapterAndTheDaemonLeavingAndComingBack) {
  auto daemon = std::make_unique<AdapterDaemon>(loop);
  startCentral();
  ASSERT_TRUE(waitFor("state 5"));
  daemon->setPowered(false);
  ASSERT_TRUE(waitFor("state 4"));
  // Closing the connection gives up org.bluez, which the bus announces to the backend.
  daemon.reset();
  ASSERT_TRUE(waitFor("state 1"));
  // Without this the earlier "state 5" would satisfy the last wait at once.
  recorder->events.clear();
  daemon = std::make_unique<AdapterDaemon>(loop);
  ASSERT_TRUE(waitFor("state 5"));
  EXPECT_FALSE(recorder->offLoopThread);
}

}  // namespace
}  // namespace platform::testing
