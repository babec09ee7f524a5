/*
 * Carries method calls and signals between the backend and the BlueZ daemon, turning D-Bus
 * variants into BluezValue maps and back. subscribe() installs the signal matches and then asks
 * who owns org.bluez; the answer and later owner changes go through ownerChanged(), which keeps
 * the unique name that fromBluez() checks the daemon's signals against. call() takes a cached
 * proxy for the object, writes the arguments, and has readReply() decode the answer when it
 * arrives.
 */
#include "platform/bluetooth/bluez/SdbusBluezBus.h"

#include <cstdint>

namespace platform {

namespace {

const char* const kBluez = "org.bluez";
// Made here, not by the daemon. errorFromBluez has no entry for it and so gives CBError::unknown.
const char* const kUnexpectedReply = "org.bluez.Error.UnexpectedReply";

// Stores an integer of exactly type T as 64 bits, or leaves `out` alone and returns false, so that
// valueOf can chain the widths with || and stop at the one that fits. An int16 of -60 becomes the
// int64 -60.
template <typename T>
bool widen(const sdbus::Variant& v, BluezValue& out) {
  if (!v.containsValueOfType<T>()) {
    return false;
  }
  out = static_cast<std::int64_t>(v.get<T>());
  return true;
}

// The value, or none for a type the backend does not read.
std::optional<BluezValue> valueOf(const sdbus::Variant& v) {
  BluezValue out;
  if (v.containsValueOfType<bool>()) {
    return v.get<bool>();
  }
  if (widen<std::uint8_t>(v, out) || widen<std::int16_t>(v, out) || widen<std::uint16_t>(v, out) ||
      widen<std::int32_t>(v, out) || widen<std::uint32_t>(v, out) || widen<std::int64_t>(v, out)) {
    return out;
  }
  if (v.containsValueOfType<std::string>()) {
    return v.get<std::string>();
  }
  // An object path is a D-Bus type of its own and does not match std::string above.
  if (v.containsValueOfType<sdbus::ObjectPath>()) {
    return std::string(v.get<sdbus::ObjectPath>());
  }
  if (v.containsValueOfType<std::vector<std::string>>()) {
    return v.get<std::vector<std::string>>();
  }
  if (v.containsValueOfType<std::vector<std::uint8_t>>()) {
    return v.get<std::vector<std::uint8_t>>();
  }
  // Entries whose inner value is not a byte array are skipped; the map is returned even if that
  // leaves it empty.
  if (v.containsValueOfType<std::map<std::uint16_t, sdbus::Variant>>()) {
    std::map<std::uint16_t, ByteData> data;
    for (const auto& [key, inner] : v.get<std::map<std::uint16_t, sdbus::Variant>>()) {
      if (inner.containsValueOfType<std::vector<std::uint8_t>>()) {
        data[key] = inner.get<std::vector<std::uint8_t>>();
      }
    }
    return data;
  }
  if (v.containsValueOfType<std::map<std::string, sdbus::Variant>>()) {
    std::map<std::string, ByteData> data;
    for (const auto& [key, inner] : v.get<std::map<std::string, sdbus::Variant>>()) {
      if (inner.containsValueOfType<std::vector<std::uint8_t>>()) {
        data[key] = inner.get<std::vector<std::uint8_t>>();
      }
    }
    return data;
  }
  return std::nullopt;
}

// A property of a type valueOf does not read is left out altogether, so a lookup finds it missing.
BluezProperties propertiesOf(const std::map<std::string, sdbus::Variant>& raw) {
  BluezProperties properties;
  for (const auto& [key, value] : raw) {
    if (auto v = valueOf(value)) {
      properties[key] = std::move(*v);
    }
  }
  return properties;
}

// An interface without readable properties still gets an entry, so its presence on the object is
// not lost.
BluezInterfaces interfacesOf(
    const std::map<std::string, std::map<std::string, sdbus::Variant>>& raw) {
  BluezInterfaces interfaces;
  for (const auto& [name, properties] : raw) {
    interfaces[name] = propertiesOf(properties);
  }
  return interfaces;
}

// The alternative held decides the D-Bus type sent: an integer leaves as a signed 64-bit one,
// whatever its width when it was read.
sdbus::Variant variantOf(const BluezValue& value) {
  return std::visit([](const auto& v) { return sdbus::Variant(v); }, value);
}

// Extraction throws sdbus::Error when the body does not have the expected types; call() turns that
// into an error for the handler.
void readReply(sdbus::MethodReply& message, BluezCall::Returns returns, BluezReply& reply) {
  switch (returns) {
    case BluezCall::Returns::nothing:
      return;
    case BluezCall::Returns::bytes: {
      std::vector<std::uint8_t> bytes;
      message >> bytes;
      reply.bytes = std::move(bytes);
      return;
    }
    case BluezCall::Returns::fdAndMtu: {
      sdbus::UnixFd fd;
      std::uint16_t mtu = 0;
      message >> fd >> mtu;
      // release() gives up the descriptor, so that `fd` does not close it on return while the
      // reply still holds it.
      reply.fd = FileDescriptor(fd.release());
      reply.mtu = mtu;
      return;
    }
    case BluezCall::Returns::objects: {
      std::map<sdbus::ObjectPath, std::map<std::string, std::map<std::string, sdbus::Variant>>>
          objects;
      message >> objects;
      for (const auto& [path, interfaces] : objects) {
        reply.objects[path] = interfacesOf(interfaces);
      }
      return;
    }
  }
}

}  // namespace

SdbusBluezBus::SdbusBluezBus(RunLoop& loop)
    : loop_(loop), bus_(loop, sdbus::createSystemBusConnection()) {}

// Members go in reverse order: matches, then proxies, and last the connection they both use.
SdbusBluezBus::~SdbusBluezBus() = default;

sdbus::IProxy& SdbusBluezBus::proxy(const std::string& destination, const std::string& path) {
  // An object path starts with '/', so destination and path joined make an unambiguous key. When
  // createProxy throws, the slot stays null and the next call tries again.
  auto& slot = proxies_[destination + path];
  if (!slot) {
    // On our connection, so that no event loop thread of its own is started.
    slot = sdbus::createProxy(bus_.connection(), destination, path);
    slot->finishRegistration();
  }
  return *slot;
}

// While owner_ is empty nothing passes, so signals that come before the owner is known are
// dropped.
bool SdbusBluezBus::fromBluez(const sdbus::Message& message) const {
  return !owner_.empty() && message.getSender() == owner_;
}

void SdbusBluezBus::ownerChanged(const std::string& owner) {
  // From ":1.5" to ":1.9" the observer hears false, then true; from none to ":1.9" only true, and
  // from ":1.9" to none only false.
  const bool replaced = !owner_.empty() && !owner.empty() && owner != owner_;
  owner_ = owner;
  if (replaced) {
    observer_->bluezPresenceChanged(false);  // another daemon: nothing of the old one holds
  }
  observer_->bluezPresenceChanged(!owner.empty());
}

void SdbusBluezBus::subscribe(BluezBusObserver& observer) {
  observer_ = &observer;
  // The bus delivers every program's signals on these paths; sd-bus cannot match a well-known
  // sender name itself, so each handler takes only what the owner of org.bluez sent.
  matches_.push_back(bus_.connection().addMatch(
      "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded',"
      "path='/'",
      [this](sdbus::Message& m) {
        if (!fromBluez(m)) {
          return;
        }
        try {
          sdbus::ObjectPath path;
          std::map<std::string, std::map<std::string, sdbus::Variant>> interfaces;
          m >> path >> interfaces;
          observer_->bluezInterfacesAdded(path, interfacesOf(interfaces));
        } catch (const sdbus::Error&) {
          // A signal of another shape is not one of BlueZ's.
        }
      }));
  matches_.push_back(bus_.connection().addMatch(
      "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved',"
      "path='/'",
      [this](sdbus::Message& m) {
        if (!fromBluez(m)) {
          return;
        }
        try {
          sdbus::ObjectPath path;
          std::vector<std::string> interfaces;
          m >> path >> interfaces;
          observer_->bluezInterfacesRemoved(path, interfaces);
        } catch (const sdbus::Error&) {
        }
      }));
  // Objects all over /org/bluez send this, so the path comes from the message header; the body
  // names only the interface.
  matches_.push_back(bus_.connection().addMatch(
      "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
      "path_namespace='/org/bluez'",
      [this](sdbus::Message& m) {
        if (!fromBluez(m)) {
          return;
        }
        try {
          std::string interface;
          std::map<std::string, sdbus::Variant> changed;
          std::vector<std::string> invalidated;
          m >> interface >> changed >> invalidated;
          observer_->bluezPropertiesChanged(m.getPath(), interface, propertiesOf(changed),
                                            invalidated);
        } catch (const sdbus::Error&) {
        }
      }));
  // Comes from the bus itself, so fromBluez() does not apply. `after` is empty when the daemon
  // leaves the bus.
  matches_.push_back(bus_.connection().addMatch(
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged',arg0='org.bluez'",
      [this](sdbus::Message& m) {
        try {
          std::string name;
          std::string before;
          std::string after;
          m >> name >> before >> after;
          ownerChanged(after);
        } catch (const sdbus::Error&) {
        }
      }));
  // Asked only after the NameOwnerChanged match is in place, so that an owner change in between is
  // not missed.
  auto& bus = proxy("org.freedesktop.DBus", "/org/freedesktop/DBus");
  auto message = bus.createMethodCall("org.freedesktop.DBus", "GetNameOwner");
  message << std::string(kBluez);
  bus.callMethod(message, [this](sdbus::MethodReply& reply, const sdbus::Error* error) {
    std::string owner;
    if (error == nullptr) {
      try {
        reply >> owner;
      } catch (const sdbus::Error&) {
      }
    }
    // NameHasNoOwner: no daemon yet; its NameOwnerChanged will tell when one comes.
    ownerChanged(owner);
  });
}

void SdbusBluezBus::call(BluezCall request, ReplyHandler reply) {
  try {
    auto& target = proxy(kBluez, request.path);
    auto message = target.createMethodCall(request.interface, request.method);
    for (const auto& argument : request.arguments) {
      if (const auto* bytes = std::get_if<ByteData>(&argument)) {
        message << *bytes;
      } else {
        std::map<std::string, sdbus::Variant> options;
        for (const auto& [key, value] : std::get<BluezProperties>(argument)) {
          options[key] = variantOf(value);
        }
        message << options;
      }
    }
    target.callMethod(message, [returns = request.returns, reply = std::move(reply)](
                                   sdbus::MethodReply& message, const sdbus::Error* error) {
      if (error != nullptr) {
        reply(BluezError{error->getName(), error->getMessage()}, {});
        return;
      }
      BluezReply result;
      // Only the decoding is inside the try: an sdbus::Error thrown by the handler must not count
      // as an unreadable reply and run the handler a second time.
      try {
        readReply(message, returns, result);
      } catch (const sdbus::Error& e) {
        reply(BluezError{kUnexpectedReply, e.getMessage()}, {});
        return;
      }
      reply(std::nullopt, std::move(result));
    });
  } catch (const sdbus::Error& e) {
    // Never inside call(): the backend expects its answer later.
    loop_.post([reply = std::move(reply), error = BluezError{e.getName(), e.getMessage()}] {
      reply(error, {});
    });
  }
}

}  // namespace platform
