#include "settings/settings_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// Creates `path` and whatever of its parents is missing, each made private (0700) as the XDG Base
// Directory specification asks of a program that creates them; folders already there are left as
// they are.
Status make_private_folders(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? done() : files::os_failure(ENOTDIR);
  if (errno != ENOENT) return files::os_failure();
  if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (Status parent = make_private_folders(path.substr(0, slash)); !parent) return parent;
  }
  if (::mkdir(path.c_str(), 0700) == 0) {
    // mkdir takes the umask off; a folder made here is 0700 exactly.
    ::chmod(path.c_str(), 0700);
  } else if (errno != EEXIST) {
    return files::os_failure();
  }
  return done();
}

}  // namespace

Result<std::string> settings_dir(const std::string& identifier) {
  const std::string base = platform::config_base_dir();
  if (Status made = make_private_folders(base); !made) return fail(made.error());
  std::string dir = base + "/" + identifier;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(files::os_error_text(errno));
  // The application's own folder holds the settings, the session and the journal: an older one
  // made readable by others is narrowed, unless it is a link the user put there.
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail(files::os_error_text(errno));
  if (S_ISLNK(info.st_mode)) return dir;
  if (!S_ISDIR(info.st_mode)) return fail(files::os_error_text(ENOTDIR));
  if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) ::chmod(dir.c_str(), 0700);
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

Result<AppSettings> load_settings(const AppHandle& app) { return load_settings(app, platform_store(app.identifier)); }

Result<AppSettings> load_settings(const AppHandle& app, const TokenStoreOpener& open_store) {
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

Result<KeptCopy> save_settings(const AppHandle& app, AppSettings settings) {
  return save_settings(app, std::move(settings), platform_store(app.identifier));
}

Result<KeptCopy> save_settings(const AppHandle& app, AppSettings settings, const TokenStoreOpener& open_store) {
  auto dir = settings_dir(app.identifier);
  if (!dir) return fail(dir.error());
  const std::string path = dir.value() + "/settings.json";

  settings.theme = normalize_theme(std::move(settings.theme));
  settings.recentFiles = normalize_recents(settings.recentFiles);
  settings.recentFolders = normalize_recents(settings.recentFolders);

  // A settings file the editor cannot use (damaged by hand or by another program, too large,
  // unreadable) is about to be replaced. Keep a copy of it beside the new one first, whole and
  // private (it may hold the token of an older file), or replace nothing; and keep the stored
  // token: the page started on defaults without it, so an empty token in this save is not a
  // disconnect.
  bool replacing_unreadable = false;
  KeptCopy kept;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    auto existing = read_whole_file(path, kMaxSettingsFileBytes);
    if (!existing || !read_settings(existing.value())) {
      replacing_unreadable = true;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const std::string name = "settings-unreadable-" +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
                               ".json";
      files::UniqueFd folder(::open(dir.value().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!folder) return fail(files::os_error_text(errno));
      if (Status copied = copy_file_at(path, folder.get(), name); !copied) return fail(copied.error());
      kept = dir.value() + "/" + name;
    }
  }

  // The settings are written whatever becomes of the token: a locked keyring costs the token
  // alone, and its failure is the answer.
  if (Status written = replace_file(path, settings_file_text(settings)); !written) return fail(written.error());
  auto store = open_store(dir.value());
  if (!store) return fail(store.error());
  if (!settings.github.token.empty()) {
    if (Status stored = store.value()->store(settings.github.token); !stored) return fail(stored.error());
  } else if (!replacing_unreadable) {
    if (Status removed = store.value()->remove(); !removed) return fail(removed.error());
  }
  return kept;
}

}  // namespace vellix::settings
