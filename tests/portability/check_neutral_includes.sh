#!/usr/bin/env bash
# Two rules the compiler alone does not hold, checked over the host's sources:
#
# 1. The platform-free folders include no toolkit or Linux-only header, and of the platform folders
#    only the platform interface. (The strict compile catches what is off the include path or
#    hidden by the flags; this catches system headers that glibc offers whatever the flags, such
#    as <sys/random.h>.)
# 2. Includes go downwards only: each folder includes its own headers and those of the folders
#    below it, never one above, so that each folder's library links only downward.
#
# Prints each offending line; fails if there is one.
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"
neutral=(src/base src/files src/settings src/assets/store.h src/assets/store.cpp src/app src/core
  src/platform/platform.h)
forbidden='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk/|gdk/|glib|gio/|webkit|JavaScriptCore/|jsc/|libsecret/|sys/random\.h|sys/syscall\.h|syscall\.h|sys/inotify\.h|sys/epoll\.h|sys/eventfd\.h|sys/signalfd\.h|sys/sendfile\.h|sys/prctl\.h|linux/|asm/|features\.h|gnu/)'
platform_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/'
found=0
if grep -rnE "$forbidden" "${neutral[@]}"; then found=1; fi
if grep -rnE "$platform_include" "${neutral[@]}" | grep -v '"platform/platform\.h"'; then found=1; fi
if ((found)); then
  echo "platform-free code includes a platform header (see above)" >&2
  exit 1
fi

# What each place may include of the host's own headers: its own folder and the folders below.
# platform.h, the interface the folders call, sits just above base; the platform's implementations
# (src/platform/linux) and the program's entry (src/main.cpp) sit on top and may include anything.
declare -A allowed=(
  [src/base]="base"
  [src/files]="base files platform/platform.h"
  [src/settings]="base files settings platform/platform.h"
  [src/assets]="base assets"
  [src/app]="base files settings assets app platform/platform.h"
  [src/core]="base files settings assets app core platform/platform.h"
  [src/platform/platform.h]="base"
  [src/platform/application.h]="base files settings assets app core platform/platform.h"
  [src/platform/stub]="base files settings assets app core platform/platform.h"
)
own_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)/([^"]*)"'
upward=0
for place in "${!allowed[@]}"; do
  [ -e "$place" ] || continue
  while IFS= read -r hit; do
    # hit: file:line:text
    text=${hit#*:*:}
    [[ $text =~ $own_include ]] || continue
    folder=${BASH_REMATCH[1]}
    header="$folder/${BASH_REMATCH[2]}"
    ok=0
    for entry in ${allowed[$place]}; do
      if [ "$entry" = "$folder" ] || [ "$entry" = "$header" ]; then ok=1; break; fi
    done
    if ((!ok)); then
      echo "$hit"
      upward=1
    fi
  done < <(grep -rnHE "$own_include" "$place" --include='*.h' --include='*.cpp' --include='*.in')
done
if ((upward)); then
  echo "a folder includes a header of a folder above it (see above)" >&2
  exit 1
fi
echo "the platform-free folders include only portable headers, and every folder only downwards"
