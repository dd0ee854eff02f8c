#!/usr/bin/env bash
# Large-file mode's threshold by measurement: opening and typing at 0.5-8 MB, every feature against
# large-file mode, JavaScript and plain text, in the real window.
#   bench/bigfiles/sweep.sh [build-folder]      KEYS (default 20) keys per case; SWEEP_SIZES (MB)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
cd "$root/e2e"
export VELLIX_BINARY="$build/vellix-editor"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/sweep.mjs" "${KEYS:-20}"
