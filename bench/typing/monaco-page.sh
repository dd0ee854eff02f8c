#!/usr/bin/env bash
# Writes a page that is Monaco alone, with its default options, from the checkout's own monaco-editor
# package: the library's own typing cost, to build the same shell around.
#   monaco-page.sh CHECKOUT OUT_FOLDER   (then -DVELLIX_BUILD_UI=OFF -DVELLIX_UI_DIST=OUT_FOLDER)
set -euo pipefail
src=$1; out=$2
min=$src/ui/node_modules/monaco-editor/min/vs
[ -d "$min" ] || { echo "no $min: run npm ci in ui first" >&2; exit 1; }
rm -rf "$out"; mkdir -p "$out"; cp -r "$min" "$out/vs"
cat > "$out/index.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><title>monaco</title>
<link rel="stylesheet" href="vs/editor/editor.main.css">
<style>html,body,#e{margin:0;height:100%;width:100%;overflow:hidden}</style></head>
<body><div id="e"></div><script src="vs/loader.js"></script><script src="main.js"></script></body></html>
HTML
cat > "$out/main.js" <<'JS'
// Monaco with its default options on 2,000 lines of plain text, the caret at the start.
require.config({ paths: { vs: 'vs' } });
require(['vs/editor/editor.main'], function () {
  const value = Array.from({ length: 2000 }, (_, i) => `${i + 1} some text of a line here`).join('\n');
  monaco.editor.create(document.getElementById('e'), { value, language: 'plaintext', theme: 'vs-dark', cursorBlinking: 'solid' }).focus();
});
JS
