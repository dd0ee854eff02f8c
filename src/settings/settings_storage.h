// The host's side of the settings: the file's place, the clean-up rules, and the two commands
// load_settings and save_settings. Nothing is kept between calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.h"
#include "base/result.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"

namespace vellix::settings {

// The per-user configuration folder for `identifier` ($XDG_CONFIG_HOME, else ~/.config, joined
// with the identifier), created with any missing parents. Folders made here are 0700, and the
// identifier's folder is narrowed to 0700 when it is wider (a link in its place is left alone).
Result<std::string> settings_dir(const std::string& identifier);

// settings_dir joined with "settings.json".
Result<std::string> settings_path(const std::string& identifier);

// "midnight" and "sublime" become "ember"; everything else is kept as it is.
std::string normalize_theme(std::string theme);

// Drops empty entries and later repeats (exact byte comparison) and keeps at most 12.
std::vector<std::string> normalize_recents(const std::vector<std::string>& list);

// Opens the credential store for one command, given the settings folder. It is called only when
// the command reaches the token.
using TokenStoreOpener = std::function<Result<std::unique_ptr<TokenStore>>(const std::string& settings_dir)>;

// The record in settings.json with its token from the credential store; the defaults when there
// is no file. An older file that still holds a token has it moved into the store.
Result<AppSettings> load_settings(const AppHandle& app);
Result<AppSettings> load_settings(const AppHandle& app, const TokenStoreOpener& open_store);

// The path of the copy kept of a settings file that no longer read, when a save replaced one.
using KeptCopy = std::optional<std::string>;

// Normalises the record, replaces settings.json atomically (a new file is 0600), then stores or
// removes its token. A file there that cannot be used, whatever the reason, is first copied,
// whole and private (0600), to settings-unreadable-<ms>.json beside it, and nothing is replaced
// when that copy fails; the answer names the copy. When the credential store refuses, the
// settings are written all the same and the answer is the store's error alone.
Result<KeptCopy> save_settings(const AppHandle& app, AppSettings settings);
Result<KeptCopy> save_settings(const AppHandle& app, AppSettings settings, const TokenStoreOpener& open_store);

}  // namespace vellix::settings
