// The BlueZ backend fed by a daemon that may say anything: objects at paths of any form, property
// maps with keys missing or values of unexpected types, signals in any order, replies that fail
// or carry any objects, while its client scans, connects and uses characteristics. Nothing
// escapes, and every advertisement the backend reports can be shown with the advertisement texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "fuzz/AdvertisementInput.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"

namespace {

using platform::BluezBus;
using platform::BluezBusObserver;
using platform::BluezCall;
using platform::BluezError;
using platform::BluezInterfaces;
using platform::BluezObjectMap;
using platform::BluezProperties;
using platform::BluezReply;
using platform::BluezValue;
using platform::ByteData;

// Must stay above kPaths, which is built from it: globals in one source file are initialized in
// the order they are defined.
const std::string kDevicePath = "/org/bluez/hci0/dev_C0_FF_EE_00_00_01";
// An adapter, a device, its service and two characteristics form one consistent tree. The rest
// strain path handling: a characteristic whose device and service are not listed, a second
// adapter, the bare root, and a path with letters where the others have hexadecimal digits.
const std::array<std::string, 9> kPaths = {
    "/org/bluez/hci0",
    kDevicePath,
    kDevicePath + "/service000c",
    kDevicePath + "/service000c/char000d",
    kDevicePath + "/service000c/char000f",
    "/org/bluez/hci0/dev_C0_FF_EE_00_00_02/service0010/char0011",
    "/org/bluez/hci1",
    "/",
    "/org/bluez/hci0/dev_C0_FF_EE_00_00_01/serviceXYZW/char",
};
const std::array<std::string, 5> kInterfaces = {
    "org.bluez.Adapter1", "org.bluez.Device1", "org.bluez.GattService1",
    "org.bluez.GattCharacteristic1", "org.freedesktop.DBus.Properties"};
const std::array<std::string, 21> kKeys = {
    "Powered",   "Address",          "Name",        "Alias",   "UUIDs",     "RSSI",
    "TxPower",   "ManufacturerData", "ServiceData", "Adapter", "Connected", "ServicesResolved",
    "Device",    "Service",          "UUID",        "Flags",   "MTU",       "Value",
    "Notifying", "Discovering",      "Paired"};
// The address is the one in kDevicePath, written with colons, so a drawn property can agree with a
// drawn path. The two UUIDs differ in letter case as well as in value.
const std::array<std::string, 6> kTexts = {"0000fff0-0000-1000-8000-00805f9b34fb",
                                           "0000FFF1-0000-1000-8000-00805F9B34FB",
                                           "C0:FF:EE:00:00:01",
                                           "BX726-1",
                                           "write-without-response",
                                           "notify"};
const std::array<std::string, 5> kErrors = {
    "org.bluez.Error.Failed", "org.bluez.Error.InProgress", "org.bluez.Error.NotConnected",
    "org.bluez.Error.NotPermitted", "org.freedesktop.DBus.Error.NoReply"};

// The range is inclusive, hence N - 1. Once the input has run out the draw gives 0, which picks
// the first name.
template <std::size_t N>
const std::string& pick(FuzzedDataProvider& in, const std::array<std::string, N>& names) {
  return names[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// A known name most of the time, any text otherwise.
template <std::size_t N>
std::string nameFrom(FuzzedDataProvider& in, const std::array<std::string, N>& names) {
  // Draws 1 to 7 pick a known name and 0 takes free text, so one value in eight leaves the table.
  // Exhausted input also draws 0 and yields an empty string.
  return in.ConsumeIntegralInRange(0, 7) != 0 ? pick(in, names) : in.ConsumeRandomLengthString(48);
}

// Paths are among the texts because properties such as "Device" and "Service" refer to other
// objects by path; drawing from kPaths lets those references match objects that were really
// reported.
std::string textFrom(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return pick(in, kTexts);
    case 1:
      return pick(in, kPaths);
    default:
      return in.ConsumeRandomLengthString(48);
  }
}

ByteData bytesFrom(FuzzedDataProvider& in) {
  return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 32));
}

// The type is chosen without knowing which property it is for, so "RSSI" may arrive as a list of
// texts. The range 0 to 6 covers the six cases and the default; a new type needs a wider range as
// well as a new case.
BluezValue valueFrom(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return in.ConsumeBool();
    case 1:
      return in.ConsumeIntegral<std::int64_t>();
    case 2:
      return textFrom(in);
    case 3: {
      std::vector<std::string> list;
      for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        list.push_back(textFrom(in));
      }
      return list;
    }
    case 4:
      return bytesFrom(in);
    case 5: {
      // The shape of "ManufacturerData", keyed by a 16-bit number; the default case below gives
      // the shape of "ServiceData", keyed by text that need not be a UUID.
      std::map<std::uint16_t, ByteData> byCompany;
      for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        byCompany[in.ConsumeIntegral<std::uint16_t>()] = bytesFrom(in);
      }
      return byCompany;
    }
    default: {
      std::map<std::string, ByteData> byText;
      for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        byText[textFrom(in)] = bytesFrom(in);
      }
      return byText;
    }
  }
}

BluezProperties propertiesFrom(FuzzedDataProvider& in) {
  BluezProperties properties;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    // The value is drawn before the name, since the right side of an assignment is evaluated
    // first. A name drawn twice keeps only its last value, so the map may hold fewer entries than
    // the count drawn.
    properties[nameFrom(in, kKeys)] = valueFrom(in);
  }
  return properties;
}

BluezInterfaces interfacesFrom(FuzzedDataProvider& in) {
  BluezInterfaces interfaces;
  for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
    interfaces[nameFrom(in, kInterfaces)] = propertiesFrom(in);
  }
  return interfaces;
}

// The nesting bounds the size of one reply: at most 8 objects with 2 interfaces of 8 properties
// each, 128 properties in all. Any level may also be empty.
BluezObjectMap objectsFrom(FuzzedDataProvider& in) {
  BluezObjectMap objects;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    objects[nameFrom(in, kPaths)] = interfacesFrom(in);
  }
  return objects;
}

// The daemon's side: calls wait until the input answers them; every reply and signal is
// delivered on the loop, as a real binding does.
struct Daemon {
  // A call the backend has made and not yet had answered; the call is kept because its `returns`
  // decides what kind of reply answer() builds.
  struct Pending {
    BluezCall call;
    BluezBus::ReplyHandler reply;
  };
  // Not owned. Set when the backend subscribes, and cleared by the harness once the backend has
  // been destroyed.
  BluezBusObserver* observer = nullptr;
  // Answered strictly from the front, so replies go out in the order of the calls, though signals
  // may come between them.
  std::deque<Pending> calls;
};

// The bus is handed over to the backend, so it keeps no state of its own: everything lands in the
// shared Daemon, where the harness can reach it.
class Bus final : public BluezBus {
 public:
  explicit Bus(std::shared_ptr<Daemon> daemon) : daemon_(std::move(daemon)) {}
  void subscribe(BluezBusObserver& observer) override { daemon_->observer = &observer; }
  // Only queues the call and never replies from inside it, so the backend does not see its handler
  // run before call() has returned.
  void call(BluezCall call, ReplyHandler reply) override {
    daemon_->calls.push_back({std::move(call), std::move(reply)});
  }

 private:
  // Shared so that unanswered calls outlive the bus; the harness still replies to them after the
  // backend is gone.
  std::shared_ptr<Daemon> daemon_;
};

// Shows every advertisement reported and keeps the identifiers it heard of.
class Client final : public platform::CBBackendClient {
 public:
  // In order of report and with repeats, so use() is likelier to pick a peripheral that was
  // reported often.
  std::vector<std::string> identifiers;

  void backendDidDiscover(const std::string& identifier, const std::optional<std::string>&,
                          const platform::AdvertisementData& advertisement, int) override {
    identifiers.push_back(identifier);
    for (const auto* key : fuzzing::kAdvertisementKeys) {
      (void)kly::CBAdvertisementData::getAdvertisementDataName(*key);
      (void)kly::CBAdvertisementData::getAdvertisementDataStringValue(advertisement, *key);
    }
  }
};

// Takes the oldest call and posts either an error or a reply of the kind the call expects, with
// arbitrary contents. With no call waiting it draws nothing from the input.
void answer(FuzzedDataProvider& in, Daemon& daemon, platform::RunLoop& loop) {
  if (daemon.calls.empty()) {
    return;
  }
  auto pending = std::move(daemon.calls.front());
  daemon.calls.pop_front();
  std::optional<BluezError> error;
  // Held through a pointer because the captures of a non-mutable lambda are const; the reply
  // behind the pointer can still be moved into the handler.
  auto reply = std::make_shared<BluezReply>();
  // One draw in four fails the call, as does exhausted input, which draws 0. The reply passed
  // along with the error is then left as constructed.
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    error = BluezError{nameFrom(in, kErrors), in.ConsumeRandomLengthString(32)};
  } else if (pending.call.returns == BluezCall::Returns::objects) {
    reply->objects = objectsFrom(in);
  } else if (pending.call.returns == BluezCall::Returns::bytes) {
    reply->bytes = bytesFrom(in);
  } else if (pending.call.returns == BluezCall::Returns::fdAndMtu) {
    // Only the MTU is filled in, with any 16-bit value including 0; the rest of the reply stays as
    // constructed.
    reply->mtu = in.ConsumeIntegral<std::uint16_t>();
  }
  loop.post([handler = std::move(pending.reply), error, reply] {
    if (handler) {
      handler(error, std::move(*reply));
    }
  });
}

// Posts one signal from the daemon. Its contents are drawn while the lambda is being created, not
// when it runs, so the input is read in step order whatever the loop does later.
void signal(FuzzedDataProvider& in, Daemon& daemon, platform::RunLoop& loop) {
  // The posted lambdas keep this raw pointer, so they have to run while the backend exists; the
  // harness runs the loop once more before letting it go.
  BluezBusObserver* observer = daemon.observer;
  if (observer == nullptr) {
    return;
  }
  std::string path = nameFrom(in, kPaths);
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      loop.post([observer, path, added = interfacesFrom(in)] {
        observer->bluezInterfacesAdded(path, added);
      });
      break;
    case 1: {
      std::vector<std::string> invalidated;
      for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
        invalidated.push_back(nameFrom(in, kKeys));
      }
      // Captures are initialized in the order written, so the interface is drawn before the
      // changed properties. The same key may turn up as both changed and invalidated.
      loop.post([observer, path, interface = nameFrom(in, kInterfaces),
                 changed = propertiesFrom(in), invalidated] {
        observer->bluezPropertiesChanged(path, interface, changed, invalidated);
      });
      break;
    }
    case 2: {
      std::vector<std::string> removed;
      for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
        removed.push_back(nameFrom(in, kInterfaces));
      }
      loop.post([observer, path, removed] { observer->bluezInterfacesRemoved(path, removed); });
      break;
    }
    default:
      loop.post(
          [observer, present = in.ConsumeBool()] { observer->bluezPresenceChanged(present); });
      break;
  }
}

// One thing the client does, to a peripheral it heard of or to one it made up.
void use(FuzzedDataProvider& in, platform::BluezBackend& backend,
         const std::shared_ptr<Client>& client) {
  // The emptiness test comes first: it keeps size() - 1 from wrapping around and spends no input
  // on a choice that does not exist.
  const std::string identifier =
      !client->identifiers.empty() && in.ConsumeBool()
          ? client->identifiers[in.ConsumeIntegralInRange<std::size_t>(
                0, client->identifiers.size() - 1)]
          : platform::BluezBackend::identifierForAddress(in.ConsumeRandomLengthString(20));
  // Drawn without regard to any discovered service or characteristic, so most values name nothing
  // the backend knows. The handle and write type are drawn for every operation, even those that
  // use neither.
  const auto handle = in.ConsumeIntegral<std::uint16_t>();
  const auto type = in.ConsumeBool() ? platform::CBCharacteristicWriteType::withResponse
                                     : platform::CBCharacteristicWriteType::withoutResponse;
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: {
      // Either no filter or exactly one UUID; an empty list is not tried.
      std::optional<std::vector<platform::CBUUID>> services;
      if (in.ConsumeBool()) {
        services = std::vector<platform::CBUUID>{fuzzing::uuidFrom(in)};
      }
      backend.startScan(client, services);
      break;
    }
    case 1:
      backend.stopScan(*client);
      break;
    case 2:
      (void)backend.connect(client, identifier);
      break;
    case 3:
      backend.cancelConnection(*client, identifier);
      break;
    case 4:
      backend.discoverServices(identifier, std::nullopt);
      break;
    case 5:
      backend.discoverCharacteristics(identifier, handle, std::nullopt);
      break;
    case 6:
      backend.setNotifyValue(identifier, handle, in.ConsumeBool());
      break;
    case 7:
      backend.readValue(identifier, handle);
      break;
    case 8:
      backend.writeValue(identifier, handle, bytesFrom(in), type);
      break;
    case 9:
      (void)backend.canSendWriteWithoutResponse(identifier);
      (void)backend.maximumWriteValueLength(identifier, type);
      break;
    case 10:
      backend.readRSSI(identifier);
      break;
    default:
      (void)backend.knownPeripheral(identifier);
      break;
  }
}

}  // namespace

// Interleaves daemon replies, daemon signals and client calls as the input directs, then tears the
// backend down with calls possibly still unanswered. No result is checked: a run fails by
// crashing, by an escaping exception or by the trap below.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Time is virtual, so the seconds run below need not pass in real time.
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::RunLoop loop(clock);
  // Declared outside the block so that it, like the loop, outlives the backend created inside.
  auto daemon = std::make_shared<Daemon>();
  {
    auto backend = platform::BluezBackend::create(loop, std::make_unique<Bus>(daemon));
    auto client = std::make_shared<Client>();
    backend->addClient(client);
    // The steps rely on create() having subscribed; without an observer signal() would return
    // early each time and the run would test little.
    if (daemon->observer == nullptr)
      __builtin_trap();
    // Reported directly, not posted, so the backend has heard that the daemon is present before
    // the first step.
    daemon->observer->bluezPresenceChanged(true);
    // At most 64 steps, fewer when the input runs out, which bounds the length of a run.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
      switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
          answer(in, *daemon, loop);
          break;
        case 1:
          signal(in, *daemon, loop);
          break;
        default:
          use(in, *backend, client);
          break;
      }
      // Zero to four seconds in steps of a millisecond: a draw of 1500 runs the loop for 1.5 s.
      // This is where posted replies and signals are delivered; a short run can leave later timers
      // pending into the next step.
      loop.runFor(platform::seconds(in.ConsumeIntegralInRange(0, 4000) / 1000.0));
    }
    backend->removeClient(*client);
    // Gives what the last steps posted time to be delivered while the observer still exists.
    loop.runFor(platform::seconds(1));
  }
  // The backend is gone: what is still pending must not reach it.
  daemon->observer = nullptr;
  // Fails every call left over, now that the backend has been destroyed, so each handler must cope
  // with outliving it.
  while (!daemon->calls.empty()) {
    if (daemon->calls.front().reply) {
      daemon->calls.front().reply(BluezError{"org.freedesktop.DBus.Error.NoReply", ""}, {});
    }
    daemon->calls.pop_front();
  }
  // Runs whatever those handlers posted and any timers due within a second, so that late work is
  // exercised without a backend too.
  loop.runFor(platform::seconds(1));
  return 0;
}
