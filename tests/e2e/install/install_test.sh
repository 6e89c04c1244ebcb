#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR DESKTOP_FILE_VALIDATE BUILT_KESTOVA BUILT_MODULE
# Installs the build into a prefix like ~/.local under a home whose name has a space, and checks
# what the launcher and the user get: the executable and its module side by side, the link in
# bin/, the launcher entry naming the installed executable, the icons, and a program that runs.
set -euo pipefail
cmake=$1 build=$2 validate=$3 built_exe=$4 built_module=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/home of jane/.local"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_eq() { [[ "$1" == "$2" ]] || fail "$3: got '$1', expected '$2'"; }

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; exit 1; }

module=$(basename "$built_module")
cmp -s "$prefix/lib/kestova/kestova" "$built_exe" || fail "lib/kestova/kestova is not the built executable"
cmp -s "$prefix/lib/kestova/$module" "$built_module" || fail "lib/kestova/$module is not the built module"
[[ -x "$prefix/lib/kestova/kestova" ]] || fail "the installed executable is not executable"
[[ -L "$prefix/bin/kestova" ]] || fail "bin/kestova is not a link"
expect_eq "$(readlink -f "$prefix/bin/kestova")" "$(readlink -f "$prefix/lib/kestova/kestova")" "bin/kestova's target"

entry="$prefix/share/applications/app.morvane.desktop.desktop"
[[ -f "$entry" ]] || { fail "no launcher entry"; exit 1; }
"$validate" "$entry" || fail "desktop-file-validate refused the entry"
value() { sed -n "s/^$1=//p" "$entry"; }
expect_eq "$(value Exec)" "\"$prefix/lib/kestova/kestova\"" "Exec"
expect_eq "$(value TryExec)" "$prefix/lib/kestova/kestova" "TryExec"
expect_eq "$(value Name)" "Kestova" "Name"
# The window's class is the application id (the desktop tests check it), so the launcher
# groups the window under this entry and its icon.
expect_eq "$(value StartupWMClass)" "app.morvane.desktop" "StartupWMClass"
expect_eq "$(value Icon)" "app.morvane.desktop" "Icon"
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/app.morvane.desktop.png"
  [[ -f "$icon" ]] || { fail "no ${size}x${size} icon"; continue; }
  expect_eq "$(identify -format '%wx%h' "$icon")" "${size}x${size}" "the ${size}x${size} icon's size"
done

# The installed program runs through the link: the MCP mode answers, and the desktop mode finds
# and loads its module beside the executable (then stops: there is no display here).
answer=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"install-test","version":"1"}}}' |
  env -i PATH=/usr/bin:/bin HOME="$scratch/home of jane" "$prefix/bin/kestova" --mcp-stdio 2>/dev/null || true)
[[ "$answer" == *'"serverInfo":{"name":"Zuvaza VOV","version":"0.2.1"}'* ]] || fail "no MCP answer from bin/kestova: $answer"
status=0
env -i PATH=/usr/bin:/bin HOME="$scratch/home of jane" "$prefix/bin/kestova" >/dev/null 2>"$scratch/desktop.err" || status=$?
expect_eq "$status" "70" "the desktop mode's status without a display"
grep -q "cannot open the display" "$scratch/desktop.err" || fail "the desktop mode did not start: $(cat "$scratch/desktop.err")"

if ((failures)); then
  echo "0 passed, $failures failed" >&2
  exit 1
fi
echo "install: 1 passed, 0 failed"
