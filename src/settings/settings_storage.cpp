#include "settings/settings_storage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "files/leftovers.h"
#include "files/os_error.h"
#include "files/unique_fd.h"
#include "settings/whole_file.h"
#include "platform/platform.h"

namespace vellix::settings {

namespace {

constexpr std::size_t kMaxRecentEntries = 12;

// Far beyond any real settings file; it only stops an endless device at the file's place from
// filling memory.
constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

TokenStoreOpener platform_store(const std::string& identifier) {
  return [identifier](const std::string& dir) { return platform::open_token_store(identifier, dir); };
}

}  // namespace

Result<std::string> settings_dir(const std::string& identifier) {
  std::string dir = platform::config_base_dir() + "/" + identifier;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail(files::os_error_text(error.value()));
  return dir;
}

Result<std::string> settings_path(const std::string& identifier) {
  auto dir = settings_dir(identifier);
  if (!dir) return dir;
  return std::move(dir).value() + "/settings.json";
}

std::string normalize_theme(std::string theme) {
  if (theme == "midnight" || theme == "sublime") return "ember";
  return theme;
}

std::vector<std::string> normalize_recents(const std::vector<std::string>& list) {
  std::vector<std::string> kept;
  std::unordered_set<std::string_view> seen;
  for (const std::string& entry : list) {
    if (kept.size() == kMaxRecentEntries) break;
    if (entry.empty() || !seen.insert(entry).second) continue;
    kept.push_back(entry);
  }
  return kept;
}

Result<AppSettings> load_settings(const app::AppHandle& app) { return load_settings(app, platform_store(app.identifier)); }

Result<AppSettings> load_settings(const app::AppHandle& app, const TokenStoreOpener& open_store) {
  auto dir = settings_dir(app.identifier);
  if (!dir) return fail(dir.error());
  const std::string path = dir.value() + "/settings.json";
  // Loading is the start of a session: clear what saves killed in earlier sessions left behind.
  files::remove_leftovers(
      dir.value(), [](std::string_view name) { return files::is_replace_leftover_name(name, "settings.json"); },
      files::kSaveLeftoverAge);

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return AppSettings{};

  auto text = read_whole_file(path, kMaxSettingsFileBytes);
  if (!text) return fail(text.error());
  auto read = read_settings(text.value());
  if (!read) return read;
  AppSettings settings = std::move(read).value();
  settings.theme = normalize_theme(std::move(settings.theme));

  if (!settings.github.token.empty()) {
    // A file from before tokens moved to the credential store: move it there, then drop it from
    // the file. Either step may fail; the token is returned in any case and the move is tried
    // again at the next load while the file still holds it.
    auto store = open_store(dir.value());
    if (store && store.value()->store(settings.github.token)) {
      (void)replace_file(path, settings_file_text(settings));
    }
  } else if (auto store = open_store(dir.value())) {
    // No item, or a store that cannot be read, both leave the token empty.
    if (auto token = store.value()->read(); token && token.value()) settings.github.token = std::move(*token.value());
  }
  return settings;
}

Result<KeptCopy> save_settings(const app::AppHandle& app, AppSettings settings) {
  return save_settings(app, std::move(settings), platform_store(app.identifier));
}

Result<KeptCopy> save_settings(const app::AppHandle& app, AppSettings settings, const TokenStoreOpener& open_store) {
  auto dir = settings_dir(app.identifier);
  if (!dir) return fail(dir.error());
  const std::string path = dir.value() + "/settings.json";

  settings.theme = normalize_theme(std::move(settings.theme));
  settings.recentFiles = normalize_recents(settings.recentFiles);
  settings.recentFolders = normalize_recents(settings.recentFolders);

  // A settings file that no longer reads (damaged by hand or by another program) is about to be
  // replaced. Keep a copy of it beside the new one first, and keep the stored token: the page
  // started on defaults without it, so an empty token in this save is not a disconnect.
  bool replacing_unreadable = false;
  KeptCopy kept;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    auto existing = read_whole_file(path, kMaxSettingsFileBytes);
    if (!existing || !read_settings(existing.value())) {
      replacing_unreadable = true;
      // Content that cannot be read cannot be kept either; what can be read is kept whole or not
      // at all, private from the start (it may hold the token of an older file).
      if (existing) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const std::string name =
            "settings-unreadable-" +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) + ".json";
        files::UniqueFd folder(::open(dir.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return fail(files::os_error_text(errno));
        if (Status copied = replace_file_at(folder.get(), name, existing.value(), 0600); !copied) {
          return fail(copied.error());
        }
        kept = dir.value() + "/" + name;
      }
    }
  }

  auto store = open_store(dir.value());
  if (!store) return fail(store.error());
  if (!settings.github.token.empty()) {
    if (Status stored = store.value()->store(settings.github.token); !stored) return fail(stored.error());
  } else if (!replacing_unreadable) {
    if (Status removed = store.value()->remove(); !removed) return fail(removed.error());
  }

  if (Status written = replace_file(path, settings_file_text(settings)); !written) return fail(written.error());
  return kept;
}

}  // namespace vellix::settings
