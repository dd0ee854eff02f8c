#!/usr/bin/env bash
# The big-file soak (not part of make test): SOAK_MINUTES (default 30) of opening, typing, saving
# and closing big and small files in the real window, the web process sampled to a CSV, then the
# curve plotted to a PNG.
#   bench/bigfiles/soak.sh [build-folder]
#   SOAK_CSV (default <build>/soak/soak.csv), SOAK_PNG (default docs/soak-memory.png); see soak.mjs
#   for SOAK_IDLE_SECONDS and SOAK_SAMPLE_SECONDS.
source "$(dirname "$0")/window-env.sh"
csv=$(realpath -m "${SOAK_CSV:-$build/soak/soak.csv}")
png=$(realpath -m "${SOAK_PNG:-$root/docs/soak-memory.png}")
minutes=${SOAK_MINUTES:-30}
mkdir -p "$(dirname "$csv")" "$(dirname "$png")"

# The plot needs gnuplot; installed once, only for the bench.
if ! command -v gnuplot >/dev/null; then
  echo "soak: installing gnuplot-nox"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
fi

cd "$root/e2e"
SOAK_MINUTES=$minutes "$root/tests/settings/with-session-bus.sh" keyring node "$here/soak.mjs" "$csv"

work_end=$(awk -F, 'NR > 1 && $2 == "work" { last = $1 } END { print last / 60 }' "$csv")
gnuplot <<PLOT
set terminal pngcairo size 1200,600 font "DejaVu Sans,11"
set output "$png"
set datafile separator ","
set key top center horizontal
set title "Web process during a ${minutes}-minute soak (open, type, save, close; big and small files), then idle"
set xlabel "minutes"
set ylabel "memory (MiB)"
set y2label "CPU (% of one core)"
set yrange [0:*]
set y2range [0:200]
set ytics nomirror
set y2tics
set grid
set arrow from $work_end, graph 0 to $work_end, graph 1 nohead dashtype 2 lc rgb "#888888"
set label "work ends" at $work_end, graph 0.96 offset 0.5,0
plot "$csv" using (\$1/60):3 skip 1 with lines lw 2 lc rgb "#1f6feb" title "RSS", \
     "$csv" using (\$1/60):4 skip 1 with lines lw 1 lc rgb "#2da44e" title "PSS", \
     "$csv" using (\$1/60):5 skip 1 axes x1y2 with lines lw 1 lc rgb "#d1242f" title "CPU"
PLOT
echo "soak: curve in $png, samples in $csv"
