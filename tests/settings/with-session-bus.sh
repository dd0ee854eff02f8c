#!/bin/sh
# Runs a command inside a private D-Bus session bus, with HOME and the XDG folders in a scratch
# folder that is removed afterwards.
#
#   with-session-bus.sh keyring <command> [args...]   the bus has an unlocked gnome-keyring
#                                                     Secret Service
#   with-session-bus.sh bare <command> [args...]      the bus has no Secret Service and can
#                                                     start none
#
# The command sees VELLIX_TEST_BUS set to the mode. Works without a display and without stdin.
set -eu

mode=${1:?usage: with-session-bus.sh keyring|bare command [args...]}
shift
case $mode in
  keyring | bare) ;;
  *) echo "with-session-bus.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellix-bus-XXXXXX")
bus_pid=
keyring_pid=
cleanup() {
  if [ -n "$keyring_pid" ]; then kill "$keyring_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

# A session bus with no service folders: nothing is started on demand, so the Secret Service
# is exactly the one started below (or none).
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

bus_info=$(dbus-daemon --config-file="$scratch/bus.conf" --fork --print-address=1 --print-pid=1 </dev/null)
DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$bus_info" | sed -n 1p)
bus_pid=$(printf '%s\n' "$bus_info" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS

secrets_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}

if [ "$mode" = keyring ]; then
  # The password on standard input creates and unlocks the login keyring, the default collection.
  printf '%s' vellix-test-keyring |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/keyring.log" 2>&1 &
  keyring_pid=$!
  tries=0
  until secrets_owned; do
    tries=$((tries + 1))
    # Up to a minute: the daemon starts slowly on a busy machine.
    if [ "$tries" -gt 600 ]; then
      echo "with-session-bus.sh: gnome-keyring-daemon did not take org.freedesktop.secrets" >&2
      cat "$scratch/keyring.log" >&2
      exit 1
    fi
    sleep 0.1
  done
fi

export VELLIX_TEST_BUS="$mode"
set +e
"$@" </dev/null
status=$?
set -e
exit "$status"
