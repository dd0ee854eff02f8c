// Clean-up of the files this editor leaves behind when a save or a print is cut short: the hidden
// temporary files of interrupted saves and old print documents. Only names this editor makes are
// touched, only regular files of this user. A save's temporary file is locked by the save for as
// long as it runs, so one whose lock is free has lost its owner and goes at once; other files go
// once they are old enough that nothing can still be using them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::files {

// A save still writing its temporary file touches it at least this often; a file untouched for
// longer belongs to a save that was killed. Were a live one removed all the same, its rename
// would fail and the document would keep its old text.
inline constexpr std::chrono::seconds kSaveLeftoverAge = std::chrono::minutes(10);
// Print documents are opened by another program, which may read them for a while.
inline constexpr std::chrono::seconds kPrintFileAge = std::chrono::hours(24);

// ".vellix-save-" + 16 lower-case hex digits + ".tmp": write_file's temporary file.
bool is_save_leftover_name(std::string_view name);
// "." + target + "." + 12 lower-case hex digits + ".tmp": the temporary file of a whole-file
// replacement of `target` (the settings file, the private token file).
bool is_replace_leftover_name(std::string_view name, std::string_view target);
// "vellix-print-" + a safe name + "-" + digits + ".html": a print document.
bool is_print_file_name(std::string_view name);

using LeftoverTest = std::function<bool(std::string_view name)>;

// Removes from the open folder `dir_fd` (or the folder at `folder`) every regular file of this
// user whose name passes `is_ours` and whose content last changed more than `min_age` ago.
// Links, folders and other users' files stay. Answers how many were removed; anything that cannot
// be read or removed is passed over.
std::size_t remove_leftovers_at(int dir_fd, const LeftoverTest& is_ours, std::chrono::seconds min_age);
std::size_t remove_leftovers(const std::string& folder, const LeftoverTest& is_ours, std::chrono::seconds min_age);

// Makes the save temporary file just created at `fd` its save's own: takes the lock that keeps
// remove_abandoned_saves off it. False when a clean-up holds it or has already removed the file;
// the save then leaves that name to the clean-up and tries another.
bool claim_save_temporary(int fd);

// Removes from `folder` every save temporary file (is_save_leftover_name) of this user whose
// save is gone, whatever its age: one no process holds the lock of. On a file system without
// locks, one older than kSaveLeftoverAge. Answers how many.
std::size_t remove_abandoned_saves(const std::string& folder);

// At start: the same in the folder of each path given (a folder given is cleaned itself).
void remove_abandoned_saves_near(const std::vector<std::string>& paths);

}  // namespace vellix::files
