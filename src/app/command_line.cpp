/*
 * Turns the arguments into either a list of absolute paths to open or a single other action.
 * parse_command_line sends each path through kernel_path, which asks the file system for the
 * folder's real path and falls back to the purely textual absolute_path when that fails.
 * usage_line and help_text build the messages, the second starting with the first.
 */
#include "app/command_line.h"

#include <stdlib.h>

#include <memory>

namespace vellix::app {

std::string absolute_path(std::string_view path, std::string_view working_folder) {
  std::string joined;
  if (!path.starts_with('/')) {
    joined.append(working_folder);
    joined.push_back('/');
  }
  joined.append(path);

  // out is either empty, standing for the root, or a path with a leading and no trailing slash.
  // "../x//y/." in "/home/u" passes through "/home/u" and "/home", then ends as "/home/x/y".
  std::string out;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + start, end - start);
    if (part == "..") {
      // Cuts the last component off; at the root there is nothing to cut, so ".." stays there.
      out.resize(out.empty() ? 0 : out.rfind('/'));
    } else if (!part.empty() && part != ".") {
      out.push_back('/');
      out.append(part);
    }
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

std::string kernel_path(std::string_view path, std::string_view working_folder) {
  std::string joined;
  if (!path.starts_with('/')) {
    joined.append(working_folder);
    joined.push_back('/');
  }
  joined.append(path);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  if (joined == "/") return joined;

  const std::size_t slash = joined.rfind('/');
  const std::string_view name = std::string_view(joined).substr(slash + 1);
  // "." and ".." name a folder that only the whole path's resolution finds; any other last
  // name is kept as it is, so that a link there stays the path the user gave.
  const bool whole = name == "." || name == "..";
  // For "/f.txt" the part before the slash is empty, and realpath fails on an empty path, so the
  // root is named outright.
  const std::string folder = whole ? joined : slash == 0 ? std::string("/") : joined.substr(0, slash);
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter. If
  // /w/link points to /data/d, "link/../f.txt" in /w has the folder "/w/link/..", which resolves
  // to "/data" and gives "/data/f.txt"; absolute_path would give "/w/f.txt".
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(folder.c_str(), nullptr), &::free);
  // A folder that does not exist has no real path; the text is all there is to go by.
  if (!real) return absolute_path(joined, {});
  std::string resolved = real.get();
  if (whole) return resolved;
  // The root is the one real path that already ends in a slash; adding another would give
  // "//name".
  if (resolved != "/") resolved.push_back('/');
  resolved.append(name);
  return resolved;
}

namespace {

// Starts from a fresh CommandLine, so paths collected before the deciding option are dropped:
// "a.txt --help" yields Help with no paths.
CommandLine only(CommandLine::Action action, std::string problem = {}) {
  CommandLine line;
  line.action = action;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args, std::string_view working_folder) {
  CommandLine result;
  bool options_ended = false;
  for (const std::string_view arg : args) {
    // A lone "-" is too short to be an option and is taken as a path, as is everything after "--",
    // including a second "--".
    if (!options_ended && arg.size() > 1 && arg.starts_with('-')) {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "--help" || arg == "-h") {
        return only(CommandLine::Action::Help);
      } else if (arg == "--version") {
        return only(CommandLine::Action::Version);
      } else if (arg != "--automation") {
        return only(CommandLine::Action::UsageError, "unknown option '" + std::string(arg) + "'");
      }
      continue;
    }
    if (arg.empty()) return only(CommandLine::Action::UsageError, "empty path");
    // Checked for each relative path, so absolute paths still work when the working folder is
    // unknown.
    if (!arg.starts_with('/') && working_folder.empty()) {
      return only(CommandLine::Action::UsageError,
                  "the working folder is unknown, give '" + std::string(arg) + "' as an absolute path");
    }
    result.paths.push_back(kernel_path(arg, working_folder));
  }
  // Without path arguments this is Run with an empty list, which is not an error.
  return result;
}

std::string usage_line(std::string_view program) {
  return "usage: " + std::string(program) + " [--help] [--version] [FILE|FOLDER...]";
}

std::string help_text(std::string_view program, std::string_view product, std::string_view version) {
  std::string text = usage_line(program) + "\n\n";
  text += std::string(product) + " " + std::string(version) + "\n\n";
  text +=
      "Opens each FILE in a tab, the last one active, and makes FOLDER the workspace (with several\n"
      "folders, the last one). Relative paths are taken from the current folder. While the editor is\n"
      "already running, the paths open in its window and this command returns at once.\n\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n"
      "      --         treat every later argument as a path\n";
  return text;
}

}  // namespace vellix::app
