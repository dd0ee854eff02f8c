// Printing through the browser: the page's printable HTML goes to a new file in the temporary
// folder, which the user's default application then opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellix::files {

// The part of a print file's name taken from the document's name: ASCII letters, digits, "-",
// "_" and "." kept, every other character one "-", "-" trimmed from both ends, at most 48
// characters, "untitled" when nothing remains.
std::string safe_print_name(std::string_view name);

// "vellix-print-<safe name>-<milliseconds since 1970>.html".
std::string print_file_name(std::string_view name, std::uint64_t unix_millis);

// Writes `html` to a new print file in the temporary folder, opens it with the default
// application and answers the file's path. The file stays written if the opener cannot start.
Result<std::string> open_print_preview(std::string name, std::string html);

// Removes this user's print files in the temporary folder that are older than a day; the next
// print and the start of the editor call it.
void remove_old_print_files();

}  // namespace vellix::files
