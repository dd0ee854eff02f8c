// Platform services that need no window toolkit. The Linux implementation maps them onto the
// XDG folders and xdg-open; another platform provides its own file beside it.
#pragma once

#include <string>

#include "app/result.h"

namespace vellix::platform {

// The per-user configuration base: $XDG_CONFIG_HOME, else ~/.config.
std::string config_base_dir();

// The process's working folder, or empty when it cannot be known (it was removed).
std::string working_folder();

// The folder for temporary files: $TMPDIR, else the platform's own, else /tmp.
std::string temp_dir();

// Opens `path` with the user's default application (xdg-open, started without a shell with the
// path as its single argument) and waits for that launcher only. Its exit status is ignored;
// failing to start it yields the OS error text.
Status open_with_default_application(const std::string& path);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, which the command
// reports, instead of ending the process by SIGXFSZ midway through a save.
void ignore_file_size_signal();

// Makes the calling thread yield the processor to the rest of the process, and to other programs,
// when they compete for it: for background work (a search, the command thread) that must not slow
// the window's input and painting. Raising it back may need a privilege, so a thread that calls it
// stays lowered for its life. Best effort: a system that refuses leaves the thread as it was.
void lower_current_thread_priority();

}  // namespace vellix::platform
