// Watching the files of open documents: one GIO file monitor per watched path. A change, a
// replacement, a deletion or a move away reaches the page as the event below, once a burst of
// notifications has settled.
#pragma once

#include <string>
#include <string_view>

namespace vellix::shell {

class MainWindow;

// Payload: {"path": <the watched path>, "identity": <its identity token now, "" when gone>}.
inline constexpr std::string_view kFileChangedEvent = "file-changed-on-disk";

// Watching a path twice is one watch; ending a watch that does not exist does nothing.
void watch_file(MainWindow& window, const std::string& path);
void unwatch_file(const std::string& path);

}  // namespace vellix::shell
