#!/usr/bin/env bash
# Large-file mode's threshold by measurement: opening and typing at 0.5-8 MB, every feature against
# large-file mode, JavaScript and plain text, in the real window.
#   bench/bigfiles/sweep.sh [build-folder]      KEYS (default 20) keys per case; SWEEP_SIZES (MB)
source "$(dirname "$0")/window-env.sh"
cd "$root/e2e"
"$root/tests/settings/with-session-bus.sh" keyring node "$here/sweep.mjs" "${KEYS:-20}"
