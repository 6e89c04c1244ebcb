#!/usr/bin/env bash
# Runs a command in a display and a session of its own: a private Xvfb (display number chosen by
# the server, so parallel runs never collide), a private D-Bus session with a fresh, unlocked
# gnome-keyring, and a temporary home; everything is removed afterwards. WebKit renders in
# software, as it must under Xvfb; these settings belong to the tests, never to the program.
set -euo pipefail

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [[ -s "$scratch/display" ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then cat "$scratch/xvfb.log" >&2; exit 1; fi
  sleep 0.05
done
[[ -s "$scratch/display" ]] || { echo "run_under_display: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$scratch/display")"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  GDK_BACKEND=x11
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME

# The daemon creates a throwaway login keyring, unlocked, and leaves with the bus.
dbus-run-session -- sh -c 'eval "$(printf kestova-test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null && exec "$@"' sh "$@"
