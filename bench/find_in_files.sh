#!/usr/bin/env bash
# Find in files side by side with ripgrep on a tree: on every core, on 2 cores and on one thread,
# for a case-insensitive literal, a regular expression and a case-sensitive literal; then the
# (file, line) pairs of a table of queries against ripgrep's with the same options.
#
#   bench/find_in_files.sh <vellix_files_bench> <tree> [runs]
set -euo pipefail
bench=$1
tree=$2
runs=${3:-5}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

compare() {  # compare <title> <command>...
  local title=$1
  shift
  echo
  echo "== $title"
  hyperfine --style none --warmup 1 --runs "$runs" --ignore-failure --export-json "$results/run.json" "$@" >/dev/null
  python3 - "$results/run.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours = results[0]["median"]
for r in results:
    print(f"  {r['median'] * 1000:9.1f} ms  {r['median'] / ours:6.2f}x  {r['command']}")
PY
}

literal=${VELLIX_BENCH_QUERY:-WARN_ON_ONCE_RATELIMIT}
regex='spin_lock_irq(save)?\('
sensitive=${VELLIX_BENCH_SENSITIVE:-EXPORT_SYMBOL_GPL}
echo "find in files on $(nproc) cores against ripgrep (ratio to find_in_files; above 1 is slower)"
# On 2 cores: both programs are held to two processors, each with its threads as on a 2-core machine.
for query_kind in literal regex sensitive; do
  case $query_kind in
    literal) ours_flags=""; rg_flags="-i -F"; query=$literal ;;
    regex) ours_flags="r"; rg_flags="-i"; query=$regex ;;
    sensitive) ours_flags="c"; rg_flags="-s -F"; query=$sensitive ;;
  esac
  compare "$query_kind \"$query\", every core" \
    "$bench find '$tree' '$query' 0 '$ours_flags'" "rg $rg_flags -uuu -c '$query' '$tree'"
  compare "$query_kind \"$query\", 2 cores" \
    "taskset -c 0,1 $bench find '$tree' '$query' 2 '$ours_flags'" "taskset -c 0,1 rg -j2 $rg_flags -uuu -c '$query' '$tree'"
  compare "$query_kind \"$query\", one thread" \
    "$bench find '$tree' '$query' 1 '$ours_flags'" "rg -j1 $rg_flags -uuu -c '$query' '$tree'"
done

echo
echo "== The same lines as ripgrep: (file, line) pairs of each query, up to the cut of 10,000 matches"
# ripgrep searches files that find in files passes over (binary past the first 8 KiB, not UTF-8,
# over 10 MB, links): those are left out of its answer before the two are compared.
status=0
while IFS='|' read -r ours_flags rg_flags query; do
  "$bench" find "$tree" "$query" 0 "${ours_flags}l" | sort >"$results/ours.txt"
  (cd "$tree" && rg --no-heading --with-filename -n --no-config -uu $rg_flags -e "$query" . 2>/dev/null || true) |
    python3 -c '
import os, sys
tree = sys.argv[1]
kept = {}
for line in sys.stdin.buffer:
    path, number = line.split(b":", 2)[:2]
    path = path[2:] if path.startswith(b"./") else path
    if path not in kept:
        full = os.path.join(tree.encode(), path)
        ok = not os.path.islink(full) and os.path.getsize(full) <= 10 * 1024 * 1024
        if ok:
            data = open(full, "rb").read()
            ok = b"\0" not in data[:8192]
            try:
                data.decode("utf-8")
            except UnicodeDecodeError:
                ok = False
        kept[path] = ok
    if kept[path]:
        sys.stdout.write(path.decode() + ":" + number.decode() + "\n")
' "$tree" | sort -u >"$results/theirs.txt"
  ours=$(wc -l <"$results/ours.txt")
  theirs=$(wc -l <"$results/theirs.txt")
  extra=$(comm -23 "$results/ours.txt" "$results/theirs.txt" | wc -l)
  missing=$(comm -13 "$results/ours.txt" "$results/theirs.txt" | wc -l)
  # Past the cut, find in files shows the first lines in the tree's order: none may be extra.
  if [ "$extra" -eq 0 ] && { [ "$missing" -eq 0 ] || [ "$ours" -ge 5000 ]; }; then verdict=same; else verdict=DIFFERENT; status=1; fi
  printf '  %-9s %6d lines, ripgrep %6d (%d extra, %d missing)  %s %s\n' "$verdict" "$ours" "$theirs" "$extra" "$missing" "$rg_flags" "$query"
  if [ "$verdict" = DIFFERENT ]; then comm -3 "$results/ours.txt" "$results/theirs.txt" | head -n 5 | sed 's/^/      /'; fi
done <<'TABLE'
|-i -F|WARN_ON_ONCE_RATELIMIT
c|-s -F|EXPORT_SYMBOL_GPL
w|-i -F -w|kfree_skb
cw|-s -F -w|printk
r|-i|spin_lock_irq(save)?\(
rc|-s|^static int [a-z_]+_probe\(
rw|-i -w|u(8|16|32)_max
|-i -F|straße
TABLE
exit $status
