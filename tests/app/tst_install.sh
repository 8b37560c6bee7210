#!/usr/bin/env bash
# scripts/install for a user, in a temporary HOME: what lands where, that the
# installed copy starts, that installing again and uninstalling keep the user's
# settings, database and key, and the desktop entry's form for odd folder names.
#   tst_install.sh <source folder> <folder of the built program>
set -uo pipefail

SRC=$1
BIN=$2
T=$(mktemp -d)
PIDS=()
failures=0

cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
check() { # description, command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

export HOME="$T/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME APPDATA
# As root Chromium refuses to start with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
mkdir -p "$HOME"
INSTALL="$SRC/scripts/install"
DATA="$HOME/.local/share"
PREFIX="$DATA/vantrel"
ENTRY="$DATA/applications/vantrel.desktop"
ICON="$DATA/icons/hicolor/scalable/apps/vantrel.svg"

# 1. Install: the program and every shipped file, the desktop entry and the icon.
check "install succeeds" "$INSTALL" --from "$BIN"
check "program installed" test -x "$PREFIX/vantrel"
shipped_same=true
while IFS= read -r -d '' file; do
  cmp -s "$file" "$PREFIX/${file#"$SRC/resources/"}" || { shipped_same=false; echo "differs: $file"; }
done < <(find "$SRC/resources" -type f -print0)
check "every shipped file beside the program" $shipped_same
check "desktop entry is valid" desktop-file-validate "$ENTRY"
check "desktop entry starts the installed program" grep -qxF "Exec=\"$PREFIX/vantrel\"" "$ENTRY"
check "desktop entry names the icon" grep -qx "Icon=vantrel" "$ENTRY"
check "icon in the hicolor theme" test -s "$ICON"

# 2. The installed copy starts from the menu's working folder and opens its database.
mkdir -p "$T/run" && chmod 700 "$T/run"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
(cd "$PREFIX" && XDG_RUNTIME_DIR="$T/run" QT_QPA_PLATFORM=offscreen exec ./vantrel) >"$T/run.log" 2>&1 &
pid=$!
PIDS+=("$pid")
DATABASE="$DATA/Tarnex/mlautarnex.dll"
for _ in $(seq 900); do
  [ -s "$DATABASE" ] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.1
done
check "installed program starts and opens its database" test -s "$DATABASE"
if kill -0 "$pid" 2>/dev/null; then pass "installed program keeps running"; else fail "installed program ended"; cat "$T/run.log"; fi
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# 3. Installing again keeps the user's settings and drops what is no longer shipped.
echo "; the user's own change" >>"$PREFIX/tarnex.xdv"
cp "$PREFIX/tarnex.xdv" "$T/settings.before"
mkdir -p "$PREFIX/icon/old"
echo old >"$PREFIX/icon/old/gone.png"
echo "icon/old/gone.png" >>"$PREFIX/.vantrel-installed"
check "installing again succeeds" "$INSTALL" --from "$BIN"
check "installing again keeps the settings" cmp -s "$T/settings.before" "$PREFIX/tarnex.xdv"
check "a file no longer shipped is gone" test ! -e "$PREFIX/icon/old"
check "the program is still there" test -x "$PREFIX/vantrel"

# 4. Uninstall: the program goes; settings, database, key and a fallback database stay.
mkdir -p "$HOME/.config/vantrel"
echo key >"$HOME/.config/vantrel/protect.key"
echo fallback >"$PREFIX/mlautarnex.dll"
# A line that points outside the folder is not followed.
echo "outside" >"$DATA/outside"
echo "../outside" >>"$PREFIX/.vantrel-installed"
check "uninstall succeeds" "$INSTALL" --uninstall
check "program removed" test ! -e "$PREFIX/vantrel"
check "shipped files removed" test ! -e "$PREFIX/jie.qss" -a ! -e "$PREFIX/icon"
check "desktop entry removed" test ! -e "$ENTRY"
check "icon removed" test ! -e "$ICON"
check "settings kept" cmp -s "$T/settings.before" "$PREFIX/tarnex.xdv"
check "database kept" test -s "$DATABASE"
check "fallback database kept" test -s "$PREFIX/mlautarnex.dll"
check "key kept" test -s "$HOME/.config/vantrel/protect.key"
check "nothing outside the folder removed" test -s "$DATA/outside"
check "uninstalling twice is harmless" "$INSTALL" --uninstall

# 5. A folder name with a blank, a dollar and a percent sign: the entry still
#    names it exactly, and uninstalling leaves no folder behind once the settings go.
ODD="$T/My Apps/a\$b%c"
check "install into an odd folder" "$INSTALL" --from "$BIN" --prefix "$ODD"
check "odd folder's entry is valid" desktop-file-validate "$ENTRY"
check "odd folder quoted in Exec" grep -qxF "Exec=\"$T/My Apps/a\\\\\$b%%c/vantrel\"" "$ENTRY"
check "odd folder's working folder" grep -qxF "Path=$ODD" "$ENTRY"
rm "$ODD/tarnex.xdv"
check "uninstall from the odd folder" "$INSTALL" --uninstall --prefix "$ODD"
check "odd folder removed" test ! -e "$ODD"

# 6. Nothing built: a message and a failure, nothing installed.
mkdir -p "$T/empty"
if "$INSTALL" --from "$T/empty" --prefix "$T/none" 2>"$T/err"; then fail "install without a program succeeded"; else pass "install without a program fails"; fi
check "it says what is missing" grep -q "no built program" "$T/err"
check "nothing installed" test ! -e "$T/none"

[ "$failures" -eq 0 ]
