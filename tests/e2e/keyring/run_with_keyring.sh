#!/usr/bin/env bash
# Runs a command against a real Secret Service: a private D-Bus session with a fresh, unlocked
# gnome-keyring in a temporary home, removed afterwards. Nothing of the user's own keyring is used.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The daemon creates a throwaway login keyring, unlocked, and leaves with the bus.
exec dbus-run-session -- sh -c 'eval "$(printf kestova-test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null && exec "$@"' sh "$@"
