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
[ -s "$root/share/doc/vellix-editor/copyright" ] || problem "no copyright file"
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
