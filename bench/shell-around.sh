#!/usr/bin/env bash
# Builds the editor's shell around another page, for the benches that compare the editor with it.
#
#   bench/shell-around.sh <editor build folder> <out folder> <page folder>
#
# The shell takes the editor build's bridge script as built, since it builds no page of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
out=$2
page=$3
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DVELLIX_BUILD_UI=OFF -DVELLIX_UI_DIST="$page" \
  -DVELLIX_BRIDGE_JS="$build/bridge/bridge.js" >/dev/null
cmake --build "$out" --target vellix-editor -j2 >/dev/null
