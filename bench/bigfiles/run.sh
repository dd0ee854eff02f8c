#!/usr/bin/env bash
# Big files in the real window: typing, opening, saving, memory and reloading at 10 KB against 10 MB, then
# where the time of opening and of a keystroke goes, piece by piece.
#   bench/bigfiles/run.sh [build-folder]      KEYS (default 40) keys typed per file
source "$(dirname "$0")/window-env.sh"
cd "$root/e2e"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/measure.mjs" "${KEYS:-40}"
echo "pieces, in the page:"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/profile.mjs"
