#!/usr/bin/env bash
# Process-level start-up and exit behaviour of the real executable, under a
# private Xvfb display so that prompts and the title bar can be used from outside.
#   tst_lifetime.sh <path to vantrel> <folder with the shipped resources>
set -uo pipefail

EXE=$1
RES=$2
T=$(mktemp -d)
XVFB_PID=""
PIDS=()
failures=0

cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# A program folder of its own: the executable plus the shipped files.
install_copy() { # folder [without-settings]
  local dir=$1
  mkdir -p "$dir"
  cp "$EXE" "$dir/vantrel"
  cp -r "$RES/icon" "$RES/jie.qss" "$dir/" 2>/dev/null
  [ "${2:-}" = without-settings ] || cp "$RES/tarnex.xdv" "$dir/"
}

mkdir -p "$T/run" "$T/home" "$T/appdata"
chmod 700 "$T/run"
export XDG_RUNTIME_DIR="$T/run" HOME="$T/home" APPDATA="$T/appdata"
export XDG_CONFIG_HOME="$T/home/.config" XDG_DATA_HOME="$T/home/.local/share"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# As root Chromium refuses to start with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# Every check here is about an exit status, and under ASan a leak report at
# exit would replace it; the program starts here without leak detection at
# exit (why: scripts/lsan.supp). Every other test keeps it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$T/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$T/display" ] && break; sleep 0.1; done
[ -s "$T/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$T/display")"

# Waits for a visible window whose name matches; prints its id.
wait_window() { # name-regex timeout-seconds
  local id=""
  for _ in $(seq $(( $2 * 10 ))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for a child process to end; sets status to its exit status, or "running".
# Runs in this shell (never in $(...)), since only the parent can wait for a child.
wait_exit() { # pid timeout-seconds
  status=running
  for _ in $(seq $(( $2 * 10 ))); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return; fi
    sleep 0.1
  done
}

# Starts an instance in the background; sets pid.
start() { # folder logfile
  "$1/vantrel" >"$2" 2>&1 &
  pid=$!
  PIDS+=("$pid")
}

APP="$T/app"
install_copy "$APP"
# The debug lines go to standard error too, so that a.log shows what the
# first instance did when the second one started.
touch "$APP/dbgview"
TITLE='Vantrel'

# 1. A first instance shows its window; a second one ends at once with status 0.
start "$APP" "$T/a.log"; A=$pid
if WIN=$(wait_window "$TITLE" 90); then pass "first instance shows its window"; else fail "no main window"; cat "$T/a.log"; fi
"$APP/vantrel" >"$T/b.log" 2>&1 &
B=$!
wait_exit "$B" 30
[ "$status" = 0 ] && pass "second instance exits 0" || fail "second instance: $status"
kill -0 "$A" 2>/dev/null && pass "first instance keeps running" || fail "first instance ended"
for _ in $(seq 50); do grep -q instance_show_requested "$T/a.log" && break; sleep 0.1; done
grep -q instance_show_requested "$T/a.log" && pass "second start asks the first to show its window" \
  || fail "the first instance heard nothing of the second start"
# A window geometry check while it is there: 1060 x 600.
geometry=$(xdotool getwindowgeometry "$WIN" 2>/dev/null | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1060x600" ] && pass "main window is 1060x600" || fail "main window geometry $geometry"

# 2. After SIGKILL the next start is normal.
kill -9 "$A"; wait "$A" 2>/dev/null
start "$APP" "$T/c.log"; C=$pid
if WIN=$(wait_window "$TITLE" 90); then pass "start after SIGKILL shows its window"; else fail "no window after SIGKILL"; cat "$T/c.log"; fi
wait_exit "$C" 1; [ "$status" = running ] && pass "start after SIGKILL keeps running" || fail "start after SIGKILL ended"

# 3. The title bar's close entry ends the process with status -1 (255).
xdotool mousemove --window "$WIN" 1035 9 click 1
wait_exit "$C" 30
[ "$status" = 255 ] && pass "title bar close exits 255" || fail "title bar close: $status"

# 4. After that close the next start is normal. A stray Escape leaves the
# window and the process alone (the collected products would go with them);
# the title bar's close then ends it.
start "$APP" "$T/d.log"; D=$pid
if WIN=$(wait_window "$TITLE" 90); then pass "start after title bar close shows its window"; else fail "no window after close"; cat "$T/d.log"; fi
sleep 1
xdotool windowfocus --sync "$WIN" key Escape 2>/dev/null || xdotool key --window "$WIN" Escape
wait_exit "$D" 2
[ "$status" = running ] && pass "Escape leaves the program running" || fail "Escape ended the program: $status"
xdotool mousemove --window "$WIN" 1035 9 click 1
wait_exit "$D" 30
[ "$status" = 255 ] && pass "title bar close after Escape exits 255" || fail "title bar close after Escape: $status"

# 5. No settings file: the prompt, no main window, status 255 once confirmed.
NOSET="$T/noset"
install_copy "$NOSET" without-settings
start "$NOSET" "$T/e.log"; E=$pid
if PROMPT=$(wait_window '^提示$' 60); then
  pass "missing settings shows the prompt"
  [ -z "$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null)" ] && pass "no main window before the prompt is answered" || fail "main window shown without settings"
  xdotool windowfocus --sync "$PROMPT" key Return 2>/dev/null || xdotool key --window "$PROMPT" Return
  wait_exit "$E" 30
  [ "$status" = 255 ] && pass "missing settings exits 255" || fail "missing settings: $status"
else
  fail "no prompt for the missing settings file"; cat "$T/e.log"
fi
[ ! -e "$NOSET/tarnex.xdv" ] && pass "settings file not created" || fail "settings file appeared"

# 6. Database file can be opened nowhere: the prompt and status 255.
NODB="$T/nodb"
install_copy "$NODB"
mkdir -p "$NODB/mlautarnex.dll" "$T/appdata-nodb/Tarnex/mlautarnex.dll"
APPDATA="$T/appdata-nodb" "$NODB/vantrel" >"$T/f.log" 2>&1 &
F=$!; PIDS+=("$F")
if PROMPT=$(wait_window '^提示$' 60); then
  pass "no database shows the prompt"
  xdotool windowfocus --sync "$PROMPT" key Return 2>/dev/null || xdotool key --window "$PROMPT" Return
  wait_exit "$F" 30
  [ "$status" = 255 ] && pass "no database exits 255" || fail "no database: $status"
else
  fail "no prompt for the missing database"; cat "$T/f.log"
fi

# 7. The instance lock can neither be taken nor found held (its name is taken by
#    a folder, which not even root can lock as a file): a prompt says why, then
#    status 1 once confirmed.
mkdir -p "$T/run-g/corvanta.lock" && chmod 700 "$T/run-g"
XDG_RUNTIME_DIR="$T/run-g" "$APP/vantrel" >"$T/g.log" 2>&1 &
G=$!; PIDS+=("$G")
if PROMPT=$(wait_window '^提示$' 60); then
  pass "unusable instance lock shows the prompt"
  [ -z "$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null)" ] && pass "no main window without the lock" || fail "main window shown without the lock"
  xdotool windowfocus --sync "$PROMPT" key Return 2>/dev/null || xdotool key --window "$PROMPT" Return
  wait_exit "$G" 30
  [ "$status" = 1 ] && pass "unusable instance lock exits 1" || fail "unusable instance lock: $status"
else
  fail "no prompt for the unusable instance lock"; cat "$T/g.log"
fi

# 8. No session runtime folder, and the program's own one in the temporary
#    folder is not this user's alone: standard error and a prompt say so, and
#    the start ends with status 1 instead of using a shared folder. Only root
#    can give a folder to another user; a link stands for it otherwise.
kinds="symlink not-a-folder"
[ "$(id -u)" -eq 0 ] && kinds="another-user $kinds"
for kind in $kinds; do
  TMP8="$T/tmp-$kind"
  OWN="$TMP8/vantrel-$(id -u)"
  mkdir -p "$TMP8" "$T/elsewhere-$kind"
  case $kind in
    another-user) mkdir -m 700 "$OWN" && chown 65534 "$OWN" ;;
    symlink) ln -s "$T/elsewhere-$kind" "$OWN" ;;
    not-a-folder) : >"$OWN" ;;
  esac
  env -u XDG_RUNTIME_DIR TMPDIR="$TMP8" "$APP/vantrel" >"$T/h.out" 2>"$T/h.err" &
  H=$!; PIDS+=("$H")
  if PROMPT=$(wait_window '^提示$' 60); then
    pass "$kind: refused runtime folder shows the prompt"
    [ -z "$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null)" ] && pass "$kind: no main window" || fail "$kind: main window shown"
    grep -q "^vantrel: .*$OWN" "$T/h.err" && pass "$kind: standard error names the folder" \
      || { fail "$kind: standard error says nothing of the folder"; cat "$T/h.err"; }
    xdotool windowfocus --sync "$PROMPT" key Return 2>/dev/null || xdotool key --window "$PROMPT" Return
    wait_exit "$H" 30
    [ "$status" = 1 ] && pass "$kind: refused runtime folder exits 1" || fail "$kind: refused runtime folder: $status"
  else
    fail "$kind: no prompt for the refused runtime folder"; cat "$T/h.out" "$T/h.err"
  fi
  # (Qt makes a runtime folder of its own there; the lock and the socket are ours.)
  [ -z "$(find "$TMP8/" "$T/elsewhere-$kind" -name 'corvanta.*')" ] \
    && pass "$kind: no lock or socket made elsewhere" || fail "$kind: lock or socket made despite the refusal"
done

[ "$failures" -eq 0 ]
