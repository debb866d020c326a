#!/bin/sh
# Runs a command against a private Secret Service: its own session bus and an unlocked, empty
# gnome-keyring in a fresh home, all of which are stopped and removed afterwards. The user's own
# keyring is never seen.
set -eu

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" OBX_PRIVATE_KEYRING=1
# Without a display no unlock prompt can ever appear and wait for someone.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The daemon takes the (empty) login password from standard input, ended by a line feed. It runs
# in the foreground of this shell so that it can be stopped: it does not always notice that its
# bus has gone away.
dbus-run-session -- sh -c '
    echo "" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    trap "kill $keyring 2>/dev/null" EXIT INT TERM
    attempts=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        attempts=$((attempts + 1))
        if [ "$attempts" -gt 100 ]; then
            echo "the Secret Service did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    exit "$status"
' keyring "$@"
