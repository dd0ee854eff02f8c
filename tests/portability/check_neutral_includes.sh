#!/usr/bin/env bash
# The platform-free folders include no toolkit or Linux-only header, and of the platform folders
# only the platform interface. (The strict compile catches what is off the include path or hidden
# by the flags; this catches system headers that glibc offers whatever the flags, such as
# <sys/random.h>.) Prints each offending line; fails if there is one.
set -uo pipefail
cd "${1:-$(dirname "$0")/../..}"
neutral=(src/app src/core src/files src/settings src/assets/store.h src/assets/store.cpp src/platform/platform.h)
forbidden='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](gtk/|gdk/|glib|gio/|webkit|JavaScriptCore/|jsc/|libsecret/|sys/random\.h|sys/syscall\.h|syscall\.h|sys/inotify\.h|sys/epoll\.h|sys/eventfd\.h|sys/signalfd\.h|sys/sendfile\.h|sys/prctl\.h|linux/|asm/|features\.h|gnu/)'
platform_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/'
found=0
if grep -rnE "$forbidden" "${neutral[@]}"; then found=1; fi
if grep -rnE "$platform_include" "${neutral[@]}" | grep -v '"platform/platform\.h"'; then found=1; fi
if ((found)); then
  echo "platform-free code includes a platform header (see above)" >&2
  exit 1
fi
echo "the platform-free folders include only portable headers"
