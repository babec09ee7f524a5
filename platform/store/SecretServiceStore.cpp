#include "platform/store/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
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
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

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

bool answersOnSessionBus() {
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

// The items under the two attributes (an empty list is null). libsecret documents that locked
// and unlocked items both match, and that secrets are loaded, when asked, for unlocked items
// only; without the unlock flag gnome-keyring was seen to return a locked item at once, without
// its secret and without a prompt. Absent when the search failed.
std::optional<ItemListPtr> search(SecretService* service, const std::string& app,
                                  const std::string& key, SecretSearchFlags flags) {
  CallError error;
  ItemListPtr items(secret_service_search_sync(service, &schema(), attributes(app, key).get(),
                                               flags, nullptr, error.out()));
  if (error) {
    return std::nullopt;
  }
  return items;
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, Unlocking unlocking)
    : service_(std::move(service)), unlocking_(unlocking) {}

// What gnome-keyring 42 was seen to do in the two states a session without a display leaves it
// in (each run under a private session bus):
// - No default collection (a new home, the daemon started without a password): the only
//   collection is "session", held in memory, and the "default" alias names nothing. A store to
//   the default collection makes the daemon ask for a new keyring's password; its prompter
//   cannot open a display, and the store fails ("Object does not exist at path
//   .../collection/login").
// - Locked (the login collection locked again, or the daemon started without its password): the
//   "default" alias names the login collection, whose Locked property is true. A store fails
//   ("Cannot create an item in a locked collection"); a lookup and an unlock each make the daemon
//   start its prompter, which cannot open a display, so within a few hundredths of a second the
//   lookup finds nothing and the unlock unlocks nothing.
SecretServiceStore::Readiness SecretServiceStore::readiness() {
  if (!answersOnSessionBus()) {
    return Readiness::notAnswering;
  }
  CallError openError;
  const ServicePtr service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_NONE, nullptr, openError.out()));
  if (!service) {
    return Readiness::notAnswering;
  }
  CallError aliasError;
  const CollectionPtr collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, aliasError.out()));
  if (aliasError) {
    return Readiness::notAnswering;
  }
  // No error and no collection: the alias names nothing.
  if (!collection) {
    return Readiness::noDefaultCollection;
  }
  if (!secret_collection_get_locked(collection.get())) {
    return Readiness::ready;
  }
  // A desktop shows its password prompt here; without a display nothing is unlocked.
  GList objects{};
  objects.data = collection.get();
  CallError unlockError;
  const gint unlocked =
      secret_service_unlock_sync(service.get(), &objects, nullptr, nullptr, unlockError.out());
  return unlocked > 0 ? Readiness::ready : Readiness::locked;
}

std::optional<ByteData> SecretServiceStore::readItem(const std::string& key) {
  const ServicePtr service = openService();
  if (!service) {
    return std::nullopt;
  }
  ValuePtr value;
  if (unlocking_ == Unlocking::mayPrompt) {
    CallError error;
    value.reset(secret_service_lookup_sync(service.get(), &schema(),
                                           attributes(service_, key).get(), nullptr, error.out()));
  } else if (const auto items = search(service.get(), service_, key, SECRET_SEARCH_LOAD_SECRETS);
             items && *items) {
    // A locked item comes without its secret.
    value.reset(secret_item_get_secret(static_cast<SecretItem*>((*items)->data)));
  }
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
  // Clearing removes unlocked items only (as libsecret documents) and says false both when there
  // was nothing and when what is there is locked (as gnome-keyring was seen to do): whatever a
  // search still finds after it is an item left in place.
  CallError error;
  secret_service_clear_sync(service.get(), &schema(), attributes(service_, key).get(), nullptr,
                            error.out());
  if (error) {
    return false;
  }
  const auto left = search(service.get(), service_, key, SECRET_SEARCH_ALL);
  return left && !*left;
}

}  // namespace platform
