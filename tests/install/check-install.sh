#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR as `make install` does and checks what a desktop
# needs: the program, a valid desktop entry, valid AppStream metainfo, the icon at every size,
# the copyright file and the manual page.
set -euo pipefail
build=${1:?usage: check-install.sh <build folder>}
app_id=com.kestrow.tessary
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellix-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

DESTDIR=$scratch cmake --install "$build" --prefix /usr/local >/dev/null
root=$scratch/usr/local
problems=0
problem() { echo "check-install: $*" >&2; problems=$((problems + 1)); }

[ -x "$root/bin/vellix-editor" ] || problem "no executable at bin/vellix-editor"
[ -s "$root/lib/vellix-editor/web-process/vellix-page-memory.so" ] || problem "no page memory module at lib/vellix-editor/web-process"
entry=$root/share/applications/$app_id.desktop
desktop-file-validate "$entry" || problem "desktop-file-validate failed"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" || problem "appstreamcli validate failed"

# The launcher groups the window with the entry by its class and shows the themed icon.
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = "vellix-editor %F" ] || problem "Exec is '$(value Exec)'"
[ "$(value StartupWMClass)" = "$app_id" ] || problem "StartupWMClass is '$(value StartupWMClass)'"
[ "$(value Icon)" = "$app_id" ] || problem "Icon is '$(value Icon)'"
value MimeType | tr ';' '\n' | grep -qx text/plain || problem "MimeType lacks text/plain"
# A type is offered for files only under the name shared-mime-info gives it: an alias or an
# unknown name never matches a file.
for type in $(value MimeType | tr ';' ' '); do
  grep -qx "$type" /usr/share/mime/types || problem "MimeType $type is no type that shared-mime-info knows"
done
appstream-util validate --nonet "$root/share/metainfo/$app_id.metainfo.xml" || problem "appstream-util validate failed"
copyright=$root/share/doc/vellix-editor/copyright
if [ -s "$copyright" ]; then
  # Every package the page bundles has its stanza, and every licence named has its text.
  node - "$(dirname "$0")/../../ui/package-lock.json" "$copyright" <<'EOF_NODE' || problem "the copyright file is incomplete"
const [lockFile, copyrightFile] = process.argv.slice(2);
const fs = require('node:fs');
const lock = JSON.parse(fs.readFileSync(lockFile, 'utf8'));
const text = fs.readFileSync(copyrightFile, 'utf8');
const stanzas = text.split(/\n\n+/);
const missing = [];
for (const [path, entry] of Object.entries(lock.packages)) {
  if (!path.startsWith('node_modules/') || entry.dev || entry.devOptional) continue;
  if (!stanzas.some((s) => s.startsWith(`Files: ui/${path}/*\n`))) missing.push(`no stanza for ${path}`);
}
const named = new Set(stanzas.filter((s) => s.startsWith('Files:')).flatMap((s) => /^License: (.*)$/m.exec(s)[1].split(/ or | and /)));
const texts = new Set(stanzas.filter((s) => s.startsWith('License:')).map((s) => /^License: (.*)$/m.exec(s)[1]));
for (const name of named) if (!texts.has(name)) missing.push(`no text for the licence ${name}`);
if (missing.length) { console.error(missing.join('\n')); process.exit(1); }
EOF_NODE
else
  problem "no copyright file"
fi
[ -s "$root/share/man/man1/vellix-editor.1.gz" ] || problem "no manual page"

[ -s "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ] || problem "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ ! -s "$png" ]; then
    problem "no ${size}x${size} icon"
    continue
  fi
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || problem "the ${size}x${size} icon is ${width}x${height}"
done

if ((problems)); then exit 1; fi
echo "check-install: the installed tree is complete and valid"
