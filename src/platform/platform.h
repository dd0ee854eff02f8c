// The platform interface: the services the platform-free host (src/app, src/core, src/files,
// src/settings) asks of the operating system beyond strict POSIX. Each platform implements them in
// its own folder (src/platform/linux maps them onto the XDG folders, xdg-open and Linux calls);
// src/platform/stub holds the strict-POSIX versions that the portability check builds against.
// The window's side (web view, replies, dialogs) is reached through the interfaces in src/core.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

// readdir's d_type is not POSIX, but every system the host targets (Linux, macOS, the BSDs) fills
// it in with these values, or with DT_UNKNOWN, after which the caller asks stat. Strict POSIX
// headers hide the names, so they are given here where the system does not.
#ifndef DT_UNKNOWN
#define DT_UNKNOWN 0
#define DT_FIFO 1
#define DT_CHR 2
#define DT_DIR 4
#define DT_BLK 6
#define DT_REG 8
#define DT_LNK 10
#define DT_SOCK 12
#endif
#ifndef IFTODT
#define IFTODT(mode) (((mode)&0170000) >> 12)
#endif

namespace vellix::settings {
class TokenStore;
}

namespace vellix::platform {

// The per-user configuration base: $XDG_CONFIG_HOME, else ~/.config.
std::string config_base_dir();

// The per-user bases for state (the session, the recovery journal), caches and data, as the XDG
// Base Directory specification names them: $XDG_STATE_HOME, else ~/.local/state; $XDG_CACHE_HOME,
// else ~/.cache; $XDG_DATA_HOME, else ~/.local/share. A relative value is ignored, as it asks. A
// missing base is made, 0700.
std::string state_base_dir();
std::string cache_base_dir();
std::string data_base_dir();

// The process's working folder, or empty when it cannot be known (it was removed).
std::string working_folder();

// The folder for temporary files: $TMPDIR, else the platform's own, else /tmp.
std::string temp_dir();

// Opens `path` with the user's default application (xdg-open, started without a shell with the
// path as its single argument) and waits for that launcher only; answers its exit status (128 +
// the signal's number when a signal ended it). Failing to start it yields the OS error text.
Result<int> open_with_default_application(const std::string& path);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, which the command
// reports, instead of ending the process by SIGXFSZ midway through a save.
void ignore_file_size_signal();

// Marks the calling thread as background work (a search, the command thread): a thread that wakes
// for the window's input and painting takes the processor from it at once, while it keeps its fair
// share of the processor when other programs keep every core busy. Only the calling thread is
// marked, for its life. Best effort: a system that refuses leaves the thread as it was.
void lower_current_thread_priority();

// Gives the calling thread a table of open files of its own, a copy of the process's, for a worker
// that opens and closes many files while others do the same: every open and close of a shared
// table takes one lock, and past a few threads the workers queue on it. Descriptors the thread
// opens after the call are its own; those it had stay open in both tables until closed in each.
// Best effort: a system that refuses leaves the thread sharing the table.
void use_own_descriptor_table();

// The store of the GitHub token for one command: the system's credential store when one answers,
// else settings::PrivateFileTokenStore under `settings_dir`. `service` is the application
// identifier; the item's account is settings::kTokenAccount.
Result<std::unique_ptr<settings::TokenStore>> open_token_store(const std::string& service,
                                                               const std::string& settings_dir);

// The system's description of `error_number` as strerror gives it ("No such file or directory").
std::string error_description(int error_number);

// Eight random bytes from the system's random source without waiting for it; false while the
// source is not ready (early boot), so that the caller uses its own fallback.
bool random_u64(std::uint64_t& value);

// Fills `buffer` with `size` random bytes from the system's random source, waiting until it is
// ready: for secrets, such as the tokens a page fetches replies by.
void random_bytes(unsigned char* buffer, std::size_t size);

// Renames `from` to `to` only if nothing exists at `to`, in one step. 0 on success, else the
// error number: EEXIST when something is there, and EINVAL or ENOSYS when the file system or the
// system cannot refuse a replacement in one step (the caller then falls back on a hard link).
int rename_no_replace(const char* from, const char* to);

// The last `byte` in [begin, end), or nullptr.
const char* last_byte_before(const char* begin, const char* end, char byte);

// Whether the open folder `fd` is on a file system the kernel makes up on the fly (/proc, sysfs,
// cgroups ...), whose folders a listing shows without children below the top.
bool is_virtual_file_system(int fd);

// The first occurrence of `needle` in `haystack`, or nullptr; an empty needle is found at the start.
const char* find_bytes(const char* haystack, std::size_t haystack_size, const char* needle, std::size_t needle_size);

}  // namespace vellix::platform
