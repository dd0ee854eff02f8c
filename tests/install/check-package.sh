#!/usr/bin/env bash
# Builds the .deb, checks that its dependencies were computed from the binary and that lintian
# finds neither error nor warning in it, installs it with dpkg into a scratch root (no container
# or chroot is needed), and runs the installed program.
set -euo pipefail
build=${1:?usage: check-package.sh <build folder>}
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: dpkg --root needs root; skipped" >&2
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellix-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb=$(find "$scratch/out" -maxdepth 1 -name 'vellix-editor_*.deb')
[ -n "$deb" ] || { echo "check-package: cpack made no .deb" >&2; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libc6; do
  grep -q "\b$library\b" <<<"$depends" || { echo "check-package: Depends lacks $library: $depends" >&2; exit 1; }
done

# Debian's own checks, the pedantic ones too: no error and no warning (information is allowed).
if ! command -v lintian >/dev/null; then
  echo "check-package: lintian is missing (scripts/setup installs it)" >&2
  exit 1
fi
findings=$(lintian --pedantic --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
[ -z "$findings" ] || { echo "check-package: lintian reports:" >&2; echo "$findings" >&2; exit 1; }

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the libraries; the program runs with the machine's own.
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >/dev/null
dpkg --root="$root" -L vellix-editor | grep -qx /usr/share/applications/com.kestrow.tessary.desktop ||
  { echo "check-package: the desktop entry is not in the package" >&2; exit 1; }

version=$("$root/usr/bin/vellix-editor" --version | head -n 1)
expected="vellix-editor (Vellix Editor) $(dpkg-deb --field "$deb" Version)"
[ "$version" = "$expected" ] || { echo "check-package: --version printed '$version', expected '$expected'" >&2; exit 1; }
echo "check-package: $(basename "$deb") installs and runs: $version"
