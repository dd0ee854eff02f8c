// Clean-up of the files this editor leaves behind when a save or a print is cut short: the hidden
// temporary files of interrupted saves and old print documents. Only names this editor makes are
// touched, only regular files of this user, and only once they are old enough that no save in
// progress (in this or another instance) can still own them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace vellix::files
