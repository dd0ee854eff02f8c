#!/usr/bin/env bash
# Big files in the real window: typing, opening, saving and memory at 10 KB against 10 MB, then
# where the time of opening and of a keystroke goes, piece by piece.
#   bench/bigfiles/run.sh [build-folder]      KEYS (default 40) keys typed per file
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
cd "$root/e2e"
export VELLIX_BINARY="$build/vellix-editor"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/measure.mjs" "${KEYS:-40}"
echo "pieces, in the page:"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/profile.mjs"
