// Runs only inside tests/settings/with-session-bus.sh, which provides a private session bus with
// (mode "keyring") or without (mode "bare") an unlocked gnome-keyring Secret Service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "settings/scratch_env.h"
#include "platform/linux/secret_service_store.h"
#include "settings/settings_storage.h"

namespace vellix::settings {
namespace {

using test::read_file;
using test::write_file;

// An unset variable matches no mode, so outside the wrapper script the tests skip and leave the
// user's own keyring alone.
bool bus_mode_is(const char* mode) {
  const char* value = std::getenv("VELLIX_TEST_BUS");
  return value != nullptr && std::strcmp(value, mode) == 0;
}

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// or SetUp. The mode must be a string literal, because it is joined to the message at compile
// time.
#define REQUIRE_BUS(mode) \
  if (!bus_mode_is(mode)) GTEST_SKIP() << "needs with-session-bus.sh " mode

// The secrets of every item with our two attributes, found through the Secret Service's own
// search rather than through the code under test.
std::vector<std::string> items_for(const std::string& service) {
  // The table borrows its keys and values and frees none of them, so service must stay alive until
  // the table is released.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("github-token"));
  GError* error = nullptr;
  SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  // SECRET_SEARCH_ALL is what makes duplicates visible; without it the search returns a single
  // match. Secrets are not loaded unless asked for.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  GList* items =
      secrets != nullptr ? secret_service_search_sync(secrets, nullptr, attributes, flags, nullptr, &error) : nullptr;
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  g_clear_error(&error);
  std::vector<std::string> found;
  for (GList* node = items; node != nullptr; node = node->next) {
    // This returns a reference of our own, released below. An item without a loaded secret still
    // takes a place in the result, so it cannot pass as absent.
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
    found.push_back(value != nullptr ? secret_value_get_text(value) : "<no secret loaded>");
    if (value != nullptr) secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  if (secrets != nullptr) g_object_unref(secrets);
  g_hash_table_unref(attributes);
  return found;
}

using Items = std::vector<std::string>;

// Members are initialised in the order they are declared, and each path needs those before it: env
// and app give dir, and dir gives file and leftover. Keep that order.
class SecretService : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_BUS("keyring"); }

  test::ScratchEnv env{/*keep_session_bus=*/true};
  // One identifier per test keeps the tests apart inside the one keyring of the run.
  const AppHandle app{std::string("com.kestrow.tessary.test.") +
                      testing::UnitTest::GetInstance()->current_test_info()->name()};
  const std::string dir = env.config_dir(app.identifier);
  const std::string file = dir + "/settings.json";
  const std::string leftover = dir + "/secrets/github-token";
};

TEST_F(SecretService, IsChosenWhenItAnswers) {
  const auto available = secret_service_available();
  ASSERT_TRUE(available.ok()) << available.error();
  EXPECT_TRUE(available.value());
  auto store = open_token_store(app.identifier, dir);
  ASSERT_TRUE(store.ok()) << store.error();
  // The cast tells which kind of store was opened, as the returned pointer does not show it.
  EXPECT_NE(dynamic_cast<SecretServiceTokenStore*>(store.value().get()), nullptr);
}

TEST_F(SecretService, KeepsOneItemThatIsReplacedAndRemoved) {
  SecretServiceTokenStore store(app.identifier, dir);
  ASSERT_TRUE(store.store("ghp_first").ok());
  ASSERT_TRUE(store.store("ghp_second").ok());
  ASSERT_TRUE(store.store("ghp_second").ok());
  // The whole list is compared, so a second item left by the replacement or by the repeated store
  // would fail.
  EXPECT_EQ(items_for(app.identifier), Items{"ghp_second"});
  // A longer identifier that starts with the same text must not match.
  EXPECT_TRUE(items_for(app.identifier + ".other").empty());

  const auto read = store.read();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), "ghp_second");

  ASSERT_TRUE(store.remove().ok());
  ASSERT_TRUE(store.remove().ok());  // nothing to remove is no error
  EXPECT_TRUE(items_for(app.identifier).empty());
  const auto gone = store.read();
  ASSERT_TRUE(gone.ok()) << gone.error();
  // A missing token is a successful read without a value, distinct from a failed read.
  EXPECT_FALSE(gone.value().has_value());
}

TEST_F(SecretService, SaveAndLoadKeepTheTokenInTheKeyringOnly) {
  AppSettings record;
  record.github = {true, "ghp_keyring", "octo"};
  ASSERT_TRUE(save_settings(app, record).ok());
  EXPECT_EQ(items_for(app.identifier), Items{"ghp_keyring"});
  EXPECT_EQ(read_file(file).find("ghp_keyring"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/secrets"));

  auto loaded = load_settings(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // The file has no token, so equality with the saved record shows that loading put it back from
  // the keyring.
  EXPECT_EQ(loaded.value(), record);

  // Saving an empty token removes the item from the keyring and does not store an empty secret.
  ASSERT_TRUE(save_settings(app, AppSettings{}).ok());
  EXPECT_TRUE(items_for(app.identifier).empty());
  loaded = load_settings(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "");
}

TEST_F(SecretService, TokenFromAnOlderFileMovesIntoTheKeyring) {
  std::string text = settings_file_text(AppSettings{});
  // The 11 characters replaced are the whole empty token entry: 7 for the quoted key, 2 for the
  // colon and space, 2 for the empty quotes. If the writer's spacing changes, find fails and
  // replace throws.
  text.replace(text.find("\"token\": \"\""), 11, "\"token\": \"ghp_legacy\"");
  write_file(file, text);

  // Loading alone does the move: afterwards the keyring holds the token and the settings file
  // equals one written without it.
  const auto loaded = load_settings(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "ghp_legacy");
  EXPECT_EQ(items_for(app.identifier), Items{"ghp_legacy"});
  EXPECT_EQ(read_file(file), settings_file_text(AppSettings{}));
}

TEST_F(SecretService, TokenFileFromARunWithoutKeyringIsUsedThenMovedIn) {
  write_file(leftover, "ghp_from_file");
  write_file(file, settings_file_text(AppSettings{}));

  // The keyring has no item for this test yet, so the token comes from the file. The save that
  // follows moves it in and deletes the file.
  const auto loaded = load_settings(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "ghp_from_file");

  ASSERT_TRUE(save_settings(app, loaded.value()).ok());
  EXPECT_EQ(items_for(app.identifier), Items{"ghp_from_file"});
  EXPECT_FALSE(std::filesystem::exists(leftover));

  // A disconnect removes the token wherever it is.
  write_file(leftover, "ghp_stale");
  // The keyring and the token file both hold a token at this point, and one save with an empty
  // token must clear both.
  ASSERT_TRUE(save_settings(app, AppSettings{}).ok());
  EXPECT_TRUE(items_for(app.identifier).empty());
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// Runs in a keyring of its own (a separate invocation of the wrapper): it locks the collection.
TEST(LockedSecretService, TheSettingsAreWrittenAndTheTokensFailureIsReportedAlone) {
  REQUIRE_BUS("keyring");
  test::ScratchEnv env{/*keep_session_bus=*/true};
  const AppHandle app{"com.kestrow.tessary.test.locked"};
  const std::string file = env.config_dir(app.identifier) + "/settings.json";

  AppSettings record;
  record.github.token = "ghp_before_lock";
  // Saved while the keyring is still unlocked, so that a token and a settings file exist before
  // the lock.
  ASSERT_TRUE(save_settings(app, record).ok());
  const std::string before = read_file(file);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr);
  // Lock takes one argument, an array of object paths; the trailing comma in the text makes a
  // tuple of one element. The call takes over the floating variant, while the reply is ours to
  // release.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
      g_variant_new_parsed("([objectpath '/org/freedesktop/secrets/collection/login'],)"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  g_object_unref(bus);

  AppSettings changed;
  changed.fontSize = 20;
  changed.github.token = "ghp_after_lock";
  // The save reports an error for the token, yet the other settings must already be on disk, as
  // the checks below confirm.
  const auto saved = save_settings(app, changed);
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().empty());
  // Both tokens start with this prefix, so the error text may contain neither the old nor the new
  // one.
  EXPECT_EQ(saved.error().find("ghp_"), std::string::npos) << saved.error();
  // The font size is not lost with the token; the token goes nowhere else.
  EXPECT_NE(read_file(file), before);
  EXPECT_EQ(read_settings(read_file(file)).value().fontSize, 20);
  EXPECT_EQ(read_file(file).find("ghp_"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(env.config_dir(app.identifier) + "/secrets"));

  const auto loaded = load_settings(app);  // the store cannot be read: an empty token
  // A locked keyring must not keep the settings from loading; the token is just empty.
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "");
}

// A session bus that has no Secret Service and cannot start one: the private file serves.
TEST(BusWithoutSecretService, FallsBackToThePrivateFile) {
  REQUIRE_BUS("bare");
  test::ScratchEnv env{/*keep_session_bus=*/true};
  const AppHandle app{"com.kestrow.tessary"};
  const std::string dir = env.config_dir(app.identifier);

  const auto available = secret_service_available();
  // A bus without the service is a valid answer of false, not an error. That lets the save below
  // choose the file.
  ASSERT_TRUE(available.ok()) << available.error();
  EXPECT_FALSE(available.value());

  AppSettings record;
  record.github.token = "ghp_bare";
  ASSERT_TRUE(save_settings(app, record).ok());
  EXPECT_EQ(read_file(dir + "/secrets/github-token"), "ghp_bare");
  // The file and its folder are open to their owner alone, since the token is stored here as plain
  // text.
  EXPECT_EQ(test::mode_of(dir + "/secrets/github-token"), 0600u);
  EXPECT_EQ(test::mode_of(dir + "/secrets"), 0700u);
  const auto loaded = load_settings(app);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "ghp_bare");
}

}  // namespace
}  // namespace vellix::settings
