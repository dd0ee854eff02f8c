/*
 * Runs load_settings, save_settings and the session calls against real files in a scratch home,
 * and checks both the answers and what is left on disk. Each fixture test gets a fresh home, so
 * the tests share no files and need no order. A test either lets the token go to the file store,
 * which serves because the session bus is hidden, or passes a FakeKeychain to provoke refusals and
 * to count reads. A recurring pattern is to place a file, load or save, then compare the file's
 * whole text, its mode and the names in its folder, so that stray copies and temporary files are
 * noticed too.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/scratch_env.h"
#include "platform/linux/secret_service_store.h"
#include "settings/session_storage.h"
#include "settings/settings_storage.h"

namespace vellix::settings {
namespace {

using test::mode_of;
using test::names_in;
using test::read_file;
using test::write_file;

const AppHandle kApp{"com.kestrow.tessary"};

// A credential store under the test's control, for the failures a real one rarely shows.
struct FakeKeychain {
  // nullopt means that nothing is stored, which is different from a stored empty token.
  std::optional<std::string> item;
  // Makes both store and remove fail before they touch item, so a test can see that the old token
  // survived.
  bool refuse_writes = false;
  // Affects read alone; writes still follow refuse_writes.
  bool unreadable = false;
  // Counts attempts, including those that fail, so zero proves that the store was not consulted.
  int reads = 0;

  // The opener captures this object by address, so the FakeKeychain must outlive it. Each opening
  // makes a new Store, but they all work on the same item and flags: a token saved through one is
  // found by the next, and a flag changed between two calls takes effect at once.
  TokenStoreOpener opener() {
    return [this](const std::string&) -> Result<std::unique_ptr<TokenStore>> {
      // The conversion to a pointer to the base is written out, which leaves only the step into
      // the Result to the return statement.
      return std::unique_ptr<TokenStore>(std::make_unique<Store>(*this));
    };
  }

 private:
  // Holds no state of its own; a token outlives the Store that wrote it because it sits in the
  // keychain behind the reference.
  struct Store final : TokenStore {
    explicit Store(FakeKeychain& keychain) : k(keychain) {}
    Status store(const std::string& token) override {
      if (k.refuse_writes) return fail("The keyring refused.");
      k.item = token;
      return done();
    }
    Result<std::optional<std::string>> read() override {
      ++k.reads;
      if (k.unreadable) return fail("The keyring is locked.");
      return k.item;
    }
    Status remove() override {
      if (k.refuse_writes) return fail("The keyring refused.");
      k.item.reset();
      return done();
    }
    FakeKeychain& k;
  };
};

class SettingsStorage : public testing::Test {
 protected:
  // Declared first because members are initialised in the order of declaration and dir asks env
  // for its path. Its destructor restores the variables and deletes the folder after each test,
  // even when an ASSERT ended the test early.
  test::ScratchEnv env;
  const std::string dir = env.config_dir(kApp.identifier);
  const std::string file = dir + "/settings.json";
  // Where the token goes when no opener is passed and there is no Secret Service. Tests read it
  // directly to see what was stored.
  const std::string token_file = dir + "/secrets/github-token";

  // A valid file text with the given members replaced or added.
  static std::string file_with(AppSettings settings, const std::string& token = "") {
    // settings_file_text writes the token as empty, so a file of the older kind, with the token
    // inside, has to be made by editing its output.
    std::string text = settings_file_text(settings);
    if (!token.empty()) {
      // Has to match the writer's spacing exactly, one space after the colon. If the layout
      // changed, find would give npos and replace would throw std::out_of_range, so the test would
      // fail instead of running without a token.
      const std::string empty = "\"token\": \"\"";
      text.replace(text.find(empty), empty.size(), "\"token\": \"" + token + "\"");
    }
    return text;
  }
};

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> list;
  // Counts from 1, so the prefix "/r" with a count of 3 gives /r1, /r2, /r3; a count of 0 gives an
  // empty list.
  for (int i = 1; i <= count; ++i) list.push_back(prefix + std::to_string(i));
  return list;
}

TEST(NormalizeTheme, MapsOnlyTheTwoLegacyIdsExactly) {
  // Another case or a trailing space is no match, and an id that is not a legacy one comes back
  // unchanged, even when it is empty or unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"midnight", "ember"},    {"sublime", "ember"},       {"Sublime", "Sublime"},
      {"MIDNIGHT", "MIDNIGHT"}, {"sublime ", "sublime "},   {"", ""},
      {"paper", "paper"},       {"solarized", "solarized"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_theme(in), out) << in;
}

TEST(NormalizeRecents, KeepsFirstTwelveDistinctNonEmptyEntriesInOrder) {
  using List = std::vector<std::string>;
  // With the second entry made equal to the first, the list is /f1, /f1, /f3 up to /f12. One
  // repeat goes, eleven entries remain, and the expected list is the same one without its first
  // element.
  List twelve = numbered("/f", 12);
  twelve[1] = twelve[0];
  // Becomes /f1, /f2, /f3, an empty entry, /f1, /f2, /f4 and so on to /f13. Entries that are
  // dropped must not use up places: cutting to twelve before removing them would lose /f10 to
  // /f12. /f13 is the thirteenth distinct entry and falls away.
  List late_repeats = numbered("/f", 12);
  late_repeats.insert(late_repeats.begin() + 3, {"", "/f1", "/f2"});
  late_repeats.push_back("/f13");

  const std::pair<List, List> cases[] = {
      {{"/a", "", "/b", "/a", " ", "/c"}, {"/a", "/b", " ", "/c"}},
      {numbered("/p", 30), numbered("/p", 12)},
      {twelve, List(twelve.begin() + 1, twelve.end())},
      {late_repeats, numbered("/f", 12)},
      {{"/a", "/a/", "/A", "/x/../a"}, {"/a", "/a/", "/A", "/x/../a"}},  // compared as strings only
      {{}, {}},
      {{"", ""}, {}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_recents(in), out);
}

TEST_F(SettingsStorage, NoFileGivesDefaultsAndCreatesOnlyTheFolder) {
  FakeKeychain keychain;
  // An item is in the store so that a load which did consult it would return a token and fail the
  // comparison below.
  keychain.item = "ghp_stored";
  const auto loaded = load_settings(kApp, keychain.opener());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), AppSettings{});  // token empty: the item is not read without a file
  EXPECT_EQ(keychain.reads, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(SettingsStorage, LegacyThemeLoadsAsEmberWhileTheFileKeepsIt) {
  AppSettings old;
  old.theme = "sublime";
  write_file(file, settings_file_text(old));
  const auto loaded = load_settings(kApp);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().theme, "ember");
  // The mapping happens in the loaded record only. Without a token to move out of the file, a load
  // does not write it back.
  EXPECT_EQ(read_file(file), settings_file_text(old));
}

TEST_F(SettingsStorage, RecentListsLoadWholeAndAreCutOnSave) {
  AppSettings many;
  many.recentFiles = numbered("/r", 20);
  // One more than the limit of twelve, while the files list is well beyond it.
  many.recentFolders = numbered("/d", 13);
  write_file(file, settings_file_text(many));

  const auto loaded = load_settings(kApp);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().recentFiles.size(), 20u);
  EXPECT_EQ(loaded.value().recentFolders.size(), 13u);

  ASSERT_TRUE(save_settings(kApp, loaded.value()).ok());
  AppSettings expected = many;
  expected.recentFiles = numbered("/r", 12);
  expected.recentFolders = numbered("/d", 12);
  // The cut keeps the front of each list, so entries 13 and up are the ones lost, and the order
  // stays.
  EXPECT_EQ(read_file(file), settings_file_text(expected));
}

TEST_F(SettingsStorage, SaveWritesNormalisedRecordWithoutTokenAndLeavesNoTemporaryFile) {
  AppSettings record;
  record.theme = "midnight";
  record.github = {true, "ghp_saved", "octo"};
  record.recentFiles = {"/b", "", "/b", "/c"};
  ASSERT_TRUE(save_settings(kApp, record).ok());

  AppSettings expected = record;
  expected.theme = "ember";
  expected.recentFiles = {"/b", "/c"};
  const std::string text = read_file(file);
  EXPECT_EQ(text, settings_file_text(expected));
  EXPECT_EQ(text.find("ghp_saved"), std::string::npos);
  // names_in sorts, so the list can be compared as it is. The secrets folder is there because the
  // token went to the file store.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"secrets", "settings.json"}));

  const auto loaded = load_settings(kApp);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), expected);  // token included, from the credential store
}

TEST_F(SettingsStorage, TokenFromAnOlderFileMovesToTheCredentialStore) {
  AppSettings old;
  old.theme = "sublime";
  old.github = {true, "", "octo"};
  old.recentFiles = numbered("/r", 14);
  write_file(file, file_with(old, "ghp_legacy"));

  const auto loaded = load_settings(kApp);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // The caller gets the token from this very load, so the move is not noticeable to it.
  EXPECT_EQ(loaded.value().github, (GitHubConnectionSettings{true, "ghp_legacy", "octo"}));

  // Rewritten from the loaded record (theme mapped, lists as they were) with an empty token.
  AppSettings rewritten = old;
  rewritten.theme = "ember";
  EXPECT_EQ(read_file(file), settings_file_text(rewritten));
  EXPECT_EQ(read_file(token_file), "ghp_legacy");

  // The file's token is empty by now, so this value can only come from the credential store.
  const auto again = load_settings(kApp);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value().github.token, "ghp_legacy");
}

TEST_F(SettingsStorage, TokenStaysInTheOlderFileWhenTheStoreRefusesIt) {
  FakeKeychain keychain;
  keychain.refuse_writes = true;
  const std::string text = file_with(AppSettings{}, "ghp_legacy");
  write_file(file, text);

  const auto loaded = load_settings(kApp, keychain.opener());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "ghp_legacy");
  // The file holds the only copy of the token at this point. Emptying it before the store has
  // accepted the token would lose it, so the file must stay as it was, byte for byte.
  EXPECT_EQ(read_file(file), text);
}

TEST_F(SettingsStorage, EmptyTokenRemovesTheStoredOne) {
  AppSettings connected;
  connected.github = {true, "ghp_live", "octo"};
  ASSERT_TRUE(save_settings(kApp, connected).ok());
  ASSERT_EQ(read_file(token_file), "ghp_live");

  // A default record has an empty token. Over a readable file that means a disconnect, so the
  // stored token has to go as well.
  ASSERT_TRUE(save_settings(kApp, AppSettings{}).ok());
  EXPECT_FALSE(std::filesystem::exists(token_file));
  const auto loaded = load_settings(kApp);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "");
}

TEST_F(SettingsStorage, StoreFailuresOnSaveCostTheTokenAloneAndOnLoadGiveAnEmptyToken) {
  AppSettings before;
  before.fontSize = 18;
  write_file(file, settings_file_text(before));

  FakeKeychain keychain;
  keychain.item = "ghp_old";
  keychain.refuse_writes = true;
  AppSettings after;
  for (const std::string token : {"ghp_new", ""}) {  // a store, then a delete
    SCOPED_TRACE(token);
    // 20 for the refused store and 16 for the refused delete, both different from the 18 in the
    // file at the start, so each pass proves a write of its own.
    after.fontSize = token.empty() ? 16 : 20;
    after.github.token = token;
    const auto saved = save_settings(kApp, after, keychain.opener());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "The keyring refused.");
    // The rest of the record is written all the same, the token never into the file.
    AppSettings written = after;
    written.github.token.clear();
    EXPECT_EQ(read_file(file), settings_file_text(written));
    // Neither the refused store nor the refused delete may change what the keychain holds.
    EXPECT_EQ(keychain.item, "ghp_old");
  }

  // From here on reads fail too. The load must still succeed, with the size of 16 from the last
  // pass above, because a locked keyring should not cost the user the other settings.
  keychain.unreadable = true;
  const auto loaded = load_settings(kApp, keychain.opener());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().github.token, "");
  EXPECT_EQ(loaded.value().fontSize, 16);
}

TEST_F(SettingsStorage, UnreadableFileFailsTheLoadAndIsLeftAlone) {
  // The bytes put in by replace are 0xFF down to 0xFB, none of which can occur in UTF-8. An empty
  // file is an error as well, unlike a missing one, which gives the defaults.
  const std::pair<std::string, const char*> cases[] = {
      {"{\"theme\": \"ember\"", "parse error"},
      {R"({"theme":"ember"})", "missing field `fontFamily`"},
      {std::string(settings_file_text(AppSettings{})).replace(14, 5, "\xff\xfe\xfd\xfc\xfb"), "UTF-8"},
      {"", "parse error"},
  };
  for (const auto& [text, error_part] : cases) {
    write_file(file, text);
    const auto loaded = load_settings(kApp);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find(error_part), std::string::npos) << loaded.error();
    // A failed load must not repair, move or empty the file: its text may be all that is left of
    // the user's settings.
    EXPECT_EQ(read_file(file), text);
  }
}

TEST_F(SettingsStorage, ReplacingAnUnreadableFileKeepsItAsideAndKeepsTheToken) {
  AppSettings connected;
  connected.github = {true, "ghp_kept", "octo"};
  ASSERT_TRUE(save_settings(kApp, connected).ok());
  // A bare word stands where the next key should be, so the text does not parse although its
  // beginning looks right.
  const std::string damaged = "{\"theme\": \"ember\", oops";
  write_file(file, damaged);
  ASSERT_FALSE(load_settings(kApp).ok());

  // The page started on defaults: its first save carries an empty token.
  AppSettings defaults;
  // Differs from a plain default record, so the file's text shows that this save, and no other,
  // wrote it.
  defaults.fontSize = 15;
  const auto replaced = save_settings(kApp, defaults);
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(read_file(file), settings_file_text(defaults));
  std::vector<std::string> aside;
  for (const auto& name : names_in(dir)) {
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix.
    if (name.rfind("settings-unreadable-", 0) == 0) aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // The answer names the copy, so that the page can say where it went.
  EXPECT_EQ(replaced.value(), std::optional<std::string>(dir + "/" + aside[0]));
  EXPECT_EQ(read_file(dir + "/" + aside[0]), damaged);
  // The mask drops the set-id and sticky bits, so exactly 0600 is compared.
  EXPECT_EQ(std::filesystem::status(dir + "/" + aside[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The empty token of that save was not a wish to disconnect, since the page never saw the stored
  // one. It has to survive the replacement.
  EXPECT_EQ(load_settings(kApp).value().github.token, "ghp_kept");

  // With a readable file in place, an empty token is a disconnect again, and no copy is made.
  const auto again = save_settings(kApp, defaults);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), std::nullopt);
  EXPECT_EQ(load_settings(kApp).value().github.token, "");
}

// Whatever makes the file unusable, its copy is kept whole before the save replaces it, the
// answer names the copy, and the token of a file the page could not read is kept.
TEST_F(SettingsStorage, AnyFileTheEditorCannotUseIsCopiedWholeBeforeItIsReplaced) {
  const std::string valid = settings_file_text(AppSettings{});
  // The first two texts drop the last character of a valid text, which must be its closing brace,
  // add one member and close the object again, so that only size or depth is wrong. The padding
  // alone is 16 MiB, which the rest of the text takes past the limit; 2000 arrays go past the
  // bound of 1024 levels.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"over 16 MiB", valid.substr(0, valid.size() - 1) + ",\"pad\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}"},
      {"nested past the bound",
       valid.substr(0, valid.size() - 1) + ",\"x\":" + std::string(2000, '[') + std::string(2000, ']') + "}"},
      {"cut short", valid.substr(0, 40)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies from the previous case would otherwise still lie in the folder.
    std::filesystem::remove_all(dir);
    FakeKeychain keychain;
    keychain.item = "ghp_kept";
    write_file(file, c.text);
    ASSERT_FALSE(load_settings(kApp, keychain.opener()).ok());

    AppSettings defaults;
    defaults.fontSize = 15;
    const auto replaced = save_settings(kApp, defaults, keychain.opener());
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    ASSERT_TRUE(replaced.value().has_value());
    const std::string copy = *replaced.value();
    EXPECT_EQ(copy.rfind(dir + "/settings-unreadable-", 0), 0u) << copy;
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, because a failure would print both texts, and
    // one of them is over 16 MiB.
    EXPECT_TRUE(read_file(copy) == c.text) << "the copy differs, " << read_file(copy).size() << " bytes";
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_EQ(read_file(file), settings_file_text(defaults));
    EXPECT_EQ(keychain.item, "ghp_kept");
  }
}

// A file that cannot even be read cannot be copied: it is not replaced either.
TEST_F(SettingsStorage, AFileThatCannotBeCopiedIsNotReplaced) {
  // Permission bits do not stop root from reading, so the save would succeed and the checks below
  // would mean nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 0000";
  write_file(file, settings_file_text(AppSettings{}));
  ::chmod(file.c_str(), 0000);
  const auto saved = save_settings(kApp, AppSettings{});
  ::chmod(file.c_str(), 0600);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Permission denied (os error 13)");
  // Neither a copy nor a temporary file was begun, and no secrets folder was made either.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"settings.json"}));
}

TEST_F(SettingsStorage, CopyOfAnUnreadableFileThatCannotBeWrittenWholeLeavesNothingBehind) {
  // Large enough that the copy cannot be written under the file-size limit below.
  const std::string damaged = "{\"theme\": \"" + std::string(64 * 1024, 'x') + "\", oops";
  write_file(file, damaged);

  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with EFBIG instead, and that is the error expected below.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // privileges. 4096 bytes are far less than the 65,536 of the padding.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and judged only after the limit and the handler are restored: an ASSERT
  // that returned in between would leave both in force for the tests that follow.
  const auto saved = save_settings(kApp, AppSettings{});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  // No truncated copy, and the unreadable file itself is untouched.
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(file), damaged);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"settings.json"}));
}

TEST_F(SettingsStorage, FolderNamedSettingsJsonFailsBothCommandsWithTheOsText) {
  // Makes the application's folder on the way and then a folder where the file belongs.
  std::filesystem::create_directories(file);
  const auto loaded = load_settings(kApp);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");

  const auto saved = save_settings(kApp, AppSettings{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  // The folder is not treated as an unreadable file: it is neither moved aside nor replaced.
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"settings.json"}));
}

TEST_F(SettingsStorage, ConfigurationFolderThatCannotBeCreatedFailsBothCommands) {
  // XDG_CONFIG_HOME points at this path. As a regular file stands there, no folder can be made
  // beneath it, and the system answers ENOTDIR, number 20.
  write_file(env.root() + "/config", "a file where the folder should be");
  const auto loaded = load_settings(kApp);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Not a directory (os error 20)");
  const auto saved = save_settings(kApp, AppSettings{});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

TEST_F(SettingsStorage, FailedWriteLeavesThePreviousFileWhole) {
  const std::string before = settings_file_text(AppSettings{});
  // The file in place is readable, so no copy is made first and the failure comes from writing the
  // new text.
  write_file(file, before);
  AppSettings large;
  // 65,536 characters in one field take the new text well past the limit set below.
  large.fontFamily.assign(64 * 1024, 'x');

  // Files may not grow beyond 4 KiB for the duration of the save.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto saved = save_settings(kApp, large);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(file), before);
  // The half-written temporary file must be gone too, not just the old file intact.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"settings.json"}));
}

TEST_F(SettingsStorage, SaveThroughALinkReplacesItsTargetAndKeepsLinkAndMode) {
  const std::string target = env.root() + "/dotfiles/vellix.json";
  write_file(target, "old");
  ::chmod(target.c_str(), 0640);
  // The link needs its folder to exist, since create_symlink makes no parents.
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(target, file);

  ASSERT_TRUE(save_settings(kApp, AppSettings{}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(read_file(target), settings_file_text(AppSettings{}));
  // A file already there keeps its mode; 0600 is for files the save creates.
  EXPECT_EQ(mode_of(target), 0640u);
  // Nothing else may stay beside the link's target, neither a temporary file nor a copy.
  EXPECT_EQ(names_in(env.root() + "/dotfiles"), (std::vector<std::string>{"vellix.json"}));
}

TEST_F(SettingsStorage, NamedPipeAtTheFilesPlaceDoesNotHangTheLoad) {
  std::filesystem::create_directories(dir);
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // so here.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  ::alarm(20);  // a hang ends the test process instead of the whole run
  const auto loaded = load_settings(kApp);
  ::alarm(0);
  EXPECT_FALSE(loaded.ok());
}

// Files and folders made for the settings are private from the start, whatever the umask
// allows; folders already there above the application's own are left as they are.
TEST_F(SettingsStorage, FilesAndFoldersAreMadePrivateFromTheStart) {
  const struct {
    const char* name;
    std::optional<std::string> config_home;  // nullopt: unset, so ~/.config serves
    std::vector<std::string> made;           // folders expected at 0700
  } cases[] = {
      {"missing XDG_CONFIG_HOME", env.root() + "/config", {env.root() + "/config"}},
      {"missing parents too",
       env.root() + "/a/b/config",
       {env.root() + "/a", env.root() + "/a/b", env.root() + "/a/b/config"}},
      {"no XDG_CONFIG_HOME", std::nullopt, {env.root() + "/home/.config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass sets the variable anew, and nullopt removes it. ScratchEnv remembers only the
    // value from before its first change, so that one comes back at the end.
    env.set("XDG_CONFIG_HOME", c.config_home);
    const std::string app_dir = (c.config_home ? *c.config_home : env.root() + "/home/.config") + "/" + kApp.identifier;
    // With a umask of 0 the files and folders get exactly the modes asked for at creation. A
    // stricter umask could hide a mode that is too wide.
    const mode_t old_umask = ::umask(0);
    FakeKeychain keychain;
    const auto saved = save_settings(kApp, AppSettings{}, keychain.opener());
    const auto session = save_session(kApp, "{}");
    ::umask(old_umask);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(session.ok()) << session.error();
    // Parents the save had to create are private too, not only the last folder: in the second case
    // a, a/b and a/b/config are all new.
    for (const std::string& folder : c.made) EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(mode_of(app_dir), 0700u);
    EXPECT_EQ(mode_of(app_dir + "/settings.json"), 0600u);
    // The session is state: in the state folder, private the same way.
    EXPECT_EQ(mode_of(env.root() + "/state"), 0700u);
    EXPECT_EQ(mode_of(env.state_dir(kApp.identifier)), 0700u);
    EXPECT_EQ(mode_of(env.state_dir(kApp.identifier) + "/session.json"), 0600u);
  }
}

// Files of an older version, made readable by others, keep working: they read and save as
// before, and the application's folder around them is narrowed so that others no longer reach
// them. The folder above it, and a link in the application folder's place, are left alone.
TEST_F(SettingsStorage, OlderFilesKeepWorkingBehindANarrowedFolder) {
  write_file(file, settings_file_text(AppSettings{}));
  write_file(dir + "/session.json", R"({"tabs":[]})");
  ::chmod(file.c_str(), 0644);
  ::chmod((dir + "/session.json").c_str(), 0644);
  ::chmod(dir.c_str(), 0755);
  ::chmod((env.root() + "/config").c_str(), 0755);

  ASSERT_TRUE(load_settings(kApp).ok());
  // The session lies in the configuration folder here, while sessions are now saved in the state
  // folder, where there is none yet. Loading has to find it in the older place.
  EXPECT_EQ(load_session(kApp).value(), R"({"tabs":[]})");
  AppSettings changed;
  changed.fontSize = 17;
  ASSERT_TRUE(save_settings(kApp, changed).ok());
  EXPECT_EQ(load_settings(kApp).value().fontSize, 17);
  EXPECT_EQ(mode_of(dir), 0700u);
  // The parent folder is shared with other programs, so its mode is not the application's to
  // change.
  EXPECT_EQ(mode_of(env.root() + "/config"), 0755u);

  const std::string elsewhere = env.root() + "/dotfiles";
  std::filesystem::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory_symlink(elsewhere, dir);
  // The application's folder is now a link. The save follows it and writes into its target, whose
  // mode must stay 0755, while the new file itself is still made with 0600.
  ASSERT_TRUE(save_settings(kApp, changed).ok());
  EXPECT_EQ(mode_of(elsewhere), 0755u);
  EXPECT_EQ(mode_of(elsewhere + "/settings.json"), 0600u);
}

// With no session bus the token goes to a file that only the user can read.
TEST_F(SettingsStorage, WithoutSecretServiceTheTokenFileIsPrivate) {
  // ScratchEnv removed the bus address and pointed XDG_RUNTIME_DIR at an empty folder. A missing
  // service is an ordinary false, not an error; an error is a different outcome.
  const auto available = secret_service_available();
  ASSERT_TRUE(available.ok()) << available.error();
  EXPECT_FALSE(available.value());

  // A folder and a file left open to others are closed again, even when the file already holds
  // the token; a permissive umask does not widen the new file.
  write_file(token_file, "ghp_private");
  ::chmod(token_file.c_str(), 0644);
  ::chmod((dir + "/secrets").c_str(), 0755);
  const mode_t old_umask = ::umask(0);
  AppSettings record;
  record.github.token = "ghp_private";
  const auto saved = save_settings(kApp, record);
  ::umask(old_umask);
  ASSERT_TRUE(saved.ok()) << saved.error();

  EXPECT_EQ(mode_of(dir + "/secrets"), 0700u);
  EXPECT_EQ(mode_of(token_file), 0600u);
  EXPECT_EQ(read_file(token_file), "ghp_private");
  // Only the token itself remains, with no temporary file beside it that might hold the token as
  // well.
  EXPECT_EQ(names_in(dir + "/secrets"), (std::vector<std::string>{"github-token"}));
  EXPECT_EQ(read_file(file).find("ghp_private"), std::string::npos);
}

TEST_F(SettingsStorage, BusAddressWithNoBusBehindItMeansNoSecretService) {
  // The address is well formed but no socket exists at that path, so connecting fails. That too
  // must count as no service, so that the token can go to the file.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.root() + "/run/no-bus-here");
  const auto available = secret_service_available();
  ASSERT_TRUE(available.ok()) << available.error();
  EXPECT_FALSE(available.value());
}

TEST_F(SettingsStorage, LinkInPlaceOfThePrivateFolderIsRefused) {
  const std::string elsewhere = env.root() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(dir);
  // The link stands where the private folder belongs. Following it would put the token into a
  // folder that the application did not make and whose mode it does not control.
  std::filesystem::create_directory_symlink(elsewhere, dir + "/secrets");

  AppSettings record;
  record.github.token = "ghp_private";
  const auto saved = save_settings(kApp, record);
  ASSERT_FALSE(saved.ok());
  // The message reaches the caller, so it must not carry the token it failed to store.
  EXPECT_EQ(saved.error().find("ghp_private"), std::string::npos);
  EXPECT_TRUE(names_in(elsewhere).empty());
  // The settings themselves are written, without the token.
  EXPECT_EQ(read_file(file), settings_file_text(AppSettings{}));
}

}  // namespace
}  // namespace vellix::settings
