// The Linux credential store: the token as one Secret Service item, through libsecret.
#include "platform/linux/secret_service_store.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "platform/platform.h"

namespace vellix::settings {

namespace {

// ---- the Secret Service ----

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() { g_clear_error(&error); }
  std::string text() const {
    if (error != nullptr && error->message != nullptr && error->message[0] != '\0') return error->message;
    return "The Secret Service did not answer.";
  }
};

// The schema of the token item: two string attributes; items are matched by them alone, not by
// the schema name, as a keychain matches a generic password by service and account.
SecretSchema token_schema() {
  SecretSchema schema{};
  schema.name = "com.kestrow.tessary.GitHubToken";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

class Attributes {
 public:
  explicit Attributes(const std::string& service) : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(kTokenAccount));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

Result<std::optional<std::string>> lookup_item(const std::string& service) {
  const SecretSchema schema = token_schema();
  const Attributes attributes(service);
  ErrorHolder holder;
  gchar* secret = secret_password_lookupv_sync(&schema, attributes.get(), nullptr, &holder.error);
  if (holder.error != nullptr) {
    secret_password_free(secret);
    return fail(holder.text());
  }
  if (secret == nullptr) return std::optional<std::string>();
  std::optional<std::string> token(secret);
  secret_password_free(secret);  // wipes the copy libsecret made
  return token;
}

bool session_bus_address_known() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return true;
  }
  // GLib's default when the variable is unset; without either it would try to autolaunch a bus.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat info {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Asks the bus itself a question about `name`; the answer is the call's single boolean, or for
// ListActivatableNames whether `name` is in the list.
Result<bool> ask_bus(GDBusConnection* bus, const char* method, const char* name) {
  const bool list = std::strcmp(method, "ListActivatableNames") == 0;
  ErrorHolder holder;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                  list ? nullptr : g_variant_new("(s)", name), G_VARIANT_TYPE(list ? "(as)" : "(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &holder.error);
  if (reply == nullptr) return fail(holder.text());
  bool answer = false;
  if (list) {
    GVariant* names = g_variant_get_child_value(reply, 0);
    const gchar** items = g_variant_get_strv(names, nullptr);
    for (const gchar** item = items; item != nullptr && *item != nullptr && !answer; ++item) {
      answer = std::strcmp(*item, name) == 0;
    }
    g_free(items);
    g_variant_unref(names);
  } else {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    answer = owned != FALSE;
  }
  g_variant_unref(reply);
  return answer;
}

}  // namespace

// ---- SecretServiceTokenStore ----

Status SecretServiceTokenStore::store(const std::string& token) {
  // The page saves after every settings change; an item that already holds the token is left
  // alone rather than rewritten each time.
  auto current = lookup_item(service_);
  if (!current || current.value() != token) {
    const SecretSchema schema = token_schema();
    const Attributes attributes(service_);
    ErrorHolder holder;
    const std::string label = "GitHub token (" + service_ + ")";
    if (!secret_password_storev_sync(&schema, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(),
                                     nullptr, &holder.error)) {
      return fail(holder.text());
    }
  }
  // The item holds the token now, so a file left from a run without a Secret Service is stale.
  // Failing to remove it is not this save's failure; remove() tries again and reports.
  (void)leftover_.remove();
  return done();
}

Result<std::optional<std::string>> SecretServiceTokenStore::read() {
  auto item = lookup_item(service_);
  if (!item || item.value()) return item;
  return leftover_.read();
}

Status SecretServiceTokenStore::remove() {
  const SecretSchema schema = token_schema();
  const Attributes attributes(service_);
  ErrorHolder holder;
  secret_password_clearv_sync(&schema, attributes.get(), nullptr, &holder.error);
  if (holder.error != nullptr) return fail(holder.text());
  return leftover_.remove();
}

// ---- choosing ----

Result<bool> secret_service_available() {
  if (!session_bus_address_known()) return false;
  ErrorHolder holder;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &holder.error);
  if (bus == nullptr) return false;  // an address, but no bus answers there
  constexpr const char* kSecretsName = "org.freedesktop.secrets";
  auto owned = ask_bus(bus, "NameHasOwner", kSecretsName);
  if (owned && !owned.value()) owned = ask_bus(bus, "ListActivatableNames", kSecretsName);
  g_object_unref(bus);
  return owned;
}

Result<std::unique_ptr<TokenStore>> open_token_store(const std::string& service, const std::string& settings_dir) {
  auto available = secret_service_available();
  if (!available) return fail(available.error());
  if (available.value())
    return std::unique_ptr<TokenStore>(std::make_unique<SecretServiceTokenStore>(service, settings_dir));
  return std::unique_ptr<TokenStore>(std::make_unique<PrivateFileTokenStore>(settings_dir));
}

}  // namespace vellix::settings

namespace vellix::platform {

Result<std::unique_ptr<settings::TokenStore>> open_token_store(const std::string& service,
                                                               const std::string& settings_dir) {
  return settings::open_token_store(service, settings_dir);
}

}  // namespace vellix::platform
