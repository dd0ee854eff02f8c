#!/usr/bin/env bash
# Key to pixels, a burst's settling and memory of the editor, side by side with Monaco alone (its
# default options) and with a bare page (one textarea), each in the same shell, alternating, every
# program pinned to the same two cores. Prints medians, 95th percentiles, ratios and the size of
# the executable with its assets.
#
#   bench/typing/run.sh [build-folder]
#
# Environment: VELLIX_TYPING_CORES (the cores the programs run on; default the last two),
# VELLIX_TYPING_ROUNDS (default 3), VELLIX_TYPING_KEYS (single keys per run; default 60),
# VELLIX_TYPING_ONLY (a comma-separated subset of editor,monaco,bare,editor-10mb,editor-ts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
last=$(($(nproc) - 1))
cores=${VELLIX_TYPING_CORES:-$((last > 0 ? last - 1 : 0)),$last}

# The key timer talks to the X server through python3-xlib.
if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
  echo "typing bench: installing python3-xlib"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends python3-xlib >/dev/null
fi

# The two other pages, each in the same shell as the editor.
shell_around() {  # shell_around <name> <page folder>
  "$root/bench/shell-around.sh" "$build" "$build/bench-typing-$1" "$2"
}
"$here/monaco-page.sh" "$root" "$build/bench-typing-pages/monaco"
shell_around bare "$here/bare-page"
shell_around monaco "$build/bench-typing-pages/monaco"

# Each program starts through a script that pins it, and so its web processes, to the cores.
pinned() {  # pinned <name> <binary>
  local script="$build/bench-typing-pages/pinned-$1"
  printf '#!/bin/sh\nexec taskset -c %s %s "$@"\n' "$cores" "$2" >"$script"
  chmod +x "$script"
  echo "$script"
}

echo "Typing: the programs pinned to cores $cores of $(nproc); load average at the start (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)."
cd "$root/e2e"
VELLIX_TYPING_CORES=$cores "$root/tests/settings/with-session-bus.sh" keyring node "$here/measure.mjs" \
  "$(pinned vellix "$build/vellix-editor")" \
  "$(pinned monaco "$build/bench-typing-monaco/vellix-editor")" \
  "$(pinned bare "$build/bench-typing-bare/vellix-editor")" \
  "$here/keylat.py" 2> >(grep -v '^20..-.*INFO' >&2)
echo "Load average at the end (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)."
# The package installs the executable stripped of its symbol table, as Debian's packaging does.
stripped=$(mktemp)
strip -o "$stripped" "$build/vellix-editor"
size=$(stat -c %s "$stripped")
rm -f "$stripped"
mib() { python3 -c "print(f'{$1 / 1048576:.2f}')"; }
echo "The executable with all its assets, as installed (stripped): $size bytes ($(mib "$size") MiB; goal at most 4.00 MiB: $( ((size <= 4194304)) && echo met || echo not met))"
echo "  as built, with its symbol table: $(stat -c %s "$build/vellix-editor") bytes"
