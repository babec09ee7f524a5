#include "platform/store/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace platform {

namespace {

constexpr gint kPingTimeoutMs = 2000;
constexpr const char* kContentType = "application/octet-stream";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Collects the GError of one call and frees it.
class CallError {
 public:
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() {
    if (error_) {
      g_error_free(error_);
    }
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

const SecretSchema& schema() {
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = "org.dajo.SecretStore";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return value;
}

// A new connection to the service for each operation, so no handle is shared between calls.
ServicePtr openService() {
  CallError error;
  ServicePtr service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                              SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  return error ? nullptr : std::move(service);
}

AttributesPtr attributes(const std::string& service, const std::string& key) {
  AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table.get(), g_strdup("key"), g_strdup(key.c_str()));
  return table;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

bool SecretServiceStore::isAvailable() {
  CallError busError;
  const ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.out()));
  if (!bus) {
    return false;
  }
  CallError pingError;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
      "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kPingTimeoutMs, nullptr, pingError.out()));
  return reply != nullptr;
}

std::optional<ByteData> SecretServiceStore::readItem(const std::string& key) {
  const ServicePtr service = openService();
  if (!service) {
    return std::nullopt;
  }
  CallError error;
  const ValuePtr value(secret_service_lookup_sync(
      service.get(), &schema(), attributes(service_, key).get(), nullptr, error.out()));
  if (!value) {
    return std::nullopt;
  }
  gsize length = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
  return ByteData(bytes, bytes + length);
}

bool SecretServiceStore::writeItem(const std::string& key, const ByteData& value) {
  const ServicePtr service = openService();
  if (!service) {
    return false;
  }
  const ValuePtr secret(secret_value_new(reinterpret_cast<const gchar*>(value.data()),
                                         static_cast<gssize>(value.size()), kContentType));
  const std::string label = service_ + ": " + key;
  CallError error;
  return secret_service_store_sync(service.get(), &schema(), attributes(service_, key).get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
                                   error.out()) &&
         !error;
}

bool SecretServiceStore::removeItem(const std::string& key) {
  const ServicePtr service = openService();
  if (!service) {
    return false;
  }
  // A false result without an error means there was nothing to delete.
  CallError error;
  secret_service_clear_sync(service.get(), &schema(), attributes(service_, key).get(), nullptr,
                            error.out());
  return !error;
}

}  // namespace platform
