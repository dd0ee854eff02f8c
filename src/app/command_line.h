// The editor's command line: `vellix-editor [--help] [--version] [PATH...]`. Parsing is a pure
// function of the arguments and the caller's working folder, so that a second start can hand
// absolute paths to the running editor.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::app {

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  // For Run: every path argument made absolute against the working folder and resolved as
  // kernel_path does, in the order given.
  std::vector<std::string> paths;
  // For UsageError: what was wrong, one line.
  std::string problem;

  bool operator==(const CommandLine&) const = default;
};

// `args` excludes the program name. The first of --help, --version or an unknown option decides;
// "--" ends the options. "--automation" (added by WebKitWebDriver) is accepted and ignored.
CommandLine parse_command_line(std::span<const std::string_view> args, std::string_view working_folder);

// "." and ".." components and repeated or trailing slashes are resolved as text.
std::string absolute_path(std::string_view path, std::string_view working_folder);

// The path as the kernel resolves it: the real path of its folder joined with its last name (the
// whole path's real path when that name is "." or ".."), so that "link/../f.txt" names the file
// beside the link's target, the one `cat` reads. The result holds no "." or ".." and no repeated
// slash, so GIO's textual clean-up of the paths handed to a running editor leaves it as it is.
// Where the folder does not exist, the text is resolved as absolute_path does.
std::string kernel_path(std::string_view path, std::string_view working_folder);

std::string usage_line(std::string_view program);
std::string help_text(std::string_view program, std::string_view product, std::string_view version);

}  // namespace vellix::app
