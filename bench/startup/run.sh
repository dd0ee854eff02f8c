#!/usr/bin/env bash
# Builds the same shell around a bare page (plus a 10 MB static asset) and compares it with the
# real application: start-up to first paint, memory, and a 10 MB read through the bridge.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "${1:-$root/build}")
bare_build="$build/bench-bare"
page="$bare_build/page"
mkdir -p "$page/bench"
cp "$here/bare-index.html" "$page/index.html"
# Text of 10 MB minus a little, so that it stays under the read limit.
if [ ! -f "$page/bench/ten-megabytes.txt" ]; then
  python3 -c "
import random
random.seed(7)
words = ['vellix', 'editor', 'line', 'text', 'kernel', 'search', 'ümlaut', 'naïve', 'x']
out = []
size = 0
while size < 10_400_000:
    line = ' '.join(random.choice(words) for _ in range(12)) + '\n'
    out.append(line); size += len(line.encode())
open('$page/bench/ten-megabytes.txt', 'w').write(''.join(out))
"
fi
"$root/bench/shell-around.sh" "$build" "$bare_build" "$page"
cd "$root/e2e"
VELLIX_BENCH_TEN_MB="$page/bench/ten-megabytes.txt" "$root/tests/settings/with-session-bus.sh" keyring \
  node "$here/measure.mjs" "$build/vellix-editor" "$bare_build/vellix-editor" "${RUNS:-5}"
