// Where the editor keeps its state: the session and the recovery journal, in the per-user state
// folder ($XDG_STATE_HOME, else ~/.local/state, joined with the identifier). Older versions kept
// them in the configuration folder beside settings.json; they are moved over, never lost.
#pragma once

#include <string>

#include "base/result.h"

namespace vellix::settings {

// Moves what is at `from` to `to`, never replacing anything there. One rename where it can; where
// that cannot be (another file system, or a folder already at `to`), a folder's entries move one
// by one, each file copied whole and synced to disk before it appears under its new name and only
// then removed from the old place. What cannot move (a file of the same name already at `to`, a
// link that would have to be copied) stays where it was. Nothing at `from` is success; the answer
// is the first error met, with everything else moved as far as it could be.
Status move_without_replacing(const std::string& from, const std::string& to);

// The state folder for `identifier`, created (0700) with any missing parents. The first time a
// process asks for a folder, the session, the session records set aside and the recovery journal
// that the configuration folder holds are moved into it; a problem there is printed on standard
// error, and what did not move stays where it was.
Result<std::string> state_dir(const std::string& identifier);

}  // namespace vellix::settings
