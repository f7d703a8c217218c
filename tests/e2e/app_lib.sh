# The tray application as a test reaches it from outside: the tray icon,
# the flyout's X window, where the flyout laid out its labelled elements
# (vexo.exe's VEXO_DEBUG_LAYOUT lines), waits for it to settle, clicks by
# label, the tray menu's quit and shortcuts typed by another Wine program.
# Source it after lib.sh; nothing starts until app_start.

APP_CHECK="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
command -v xdotool >/dev/null && command -v import >/dev/null && command -v xwininfo >/dev/null ||
  { echo "missing xdotool, ImageMagick or xwininfo: bash scripts/deps.sh e2e_input" >&2; exit 1; }

# ---- the running application -------------------------------------------------
app_pids=()
app_stop_all() {
  local pid
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${app_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# app_start <data dir> <name> [args...]: vexo.exe in the background, its
# settings in <data dir>, its output in $E2E_WORK/<name>.out and .err (where
# the layout lines go too); sets APP_PID and APP_LOG, which the layout
# helpers below read.
app_start() {
  local data="$1" name="$2"
  shift 2
  APP_LOG="$E2E_WORK/$name.err"
  # Emptied here, not by the background job's redirections, which may come
  # after the first look at them: a name started before keeps no old lines.
  : >"$E2E_WORK/$name.out"
  : >"$APP_LOG"
  VEXO_DEBUG_LAYOUT=1 VEXO_DATA_DIR=$(win_path "$data") wine "$VEXO_EXE" "$@" >"$E2E_WORK/$name.out" 2>"$APP_LOG" &
  APP_PID=$!
  # Registered with the first start: it ends before Wine and the X server.
  [ ${#app_pids[@]} -gt 0 ] || on_exit app_stop_all
  app_pids+=("$APP_PID")
}
# app_errors [name]: what the application (the latest, unless named) wrote
# on standard error besides its layout lines.
APP_LOG=/dev/null
app_errors() {
  local file="${1:+$E2E_WORK/$1.err}"
  { tr -d '\r' <"${file:-$APP_LOG}" 2>/dev/null || true; } | grep -v '^layout ' || true
}
# app_ended: the application's process has ended.
app_ended() { pid_ended "$APP_PID"; }
# app_wait <seconds>: until it ends; sets APP_STATUS (the kill's when it
# had to be killed).
app_wait() {
  pid_wait "$APP_PID" "$1"
  APP_STATUS=$PID_STATUS
}

# ---- another program's window of the instance's class ------------------------
# impostor_start: platform_check's window of vexo's class, made after the
# instance's, in the background (its lines in $E2E_WORK/impostor.out, it is
# stopped at the end); until it is up (10 s).
impostor_start() {
  wine "$APP_CHECK" impostor local.vexo.app.Vexo >"$E2E_WORK/impostor.out" 2>&1 &
  IMPOSTOR_PID=$!
  on_exit stop_impostor
  wait_until 10 grep -q 'impostor: ready' "$E2E_WORK/impostor.out"
}
stop_impostor() { stop_pid "$IMPOSTOR_PID"; }
# impostor_received: how many messages reached its window.
impostor_received() { grep -c 'impostor: received' "$E2E_WORK/impostor.out" || true; }

# ---- the tray icon -----------------------------------------------------------
# tray_id: the visible "Wine System Tray" window, or nothing.
tray_id() { xdotool search --onlyvisible --name "^Wine System Tray$" 2>/dev/null | head -1 || true; }
tray_shown() { [ -n "$(tray_id)" ]; }
# wait_tray: until the tray icon is in the notification area (the shell is ready).
wait_tray() { wait_until 30 tray_shown; }
# tray_click [button]: a click on the icon, the left button unless told.
# Wine's tray window lines its icons up from the left, each a square of the
# window's height: ours, the only one, is the first.
# Under load the tray window was once not found just after another Wine
# process ended, so it is waited for rather than taken as gone.
tray_click() {
  local tray h
  wait_until 10 tray_shown || { fail "no tray icon to click"; return 1; }
  tray=$(tray_id)
  read -r _ _ _ h <<<"$(geometry "$tray")"
  xdotool mousemove --window "$tray" $((h / 2)) $((h / 2)) click "${1:-1}"
}
# app_quit: "退出 Vexo" from the tray menu (opened by a right-click; End
# picks its last entry whatever the pointer highlighted), then waits for the
# process to end and sets APP_STATUS. Tried again should a click or a key
# go astray.
app_quit() {
  for _ in 1 2 3; do
    wait_tray || break
    tray_click 3 || continue
    wine "$APP_CHECK" menu-key end return >/dev/null 2>&1 || true
    wait_until 10 app_ended && break
  done
  app_wait 5
}

# ---- the flyout's window -----------------------------------------------------
# flyout_id: the visible flyout's X window, or nothing.
flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
flyout_shown() { [ -n "$(flyout_id)" ]; }
flyout_gone() { [ -z "$(flyout_id)" ]; }
# wait_flyout <present|absent> [seconds]: until the flyout is (not) mapped
# (15 s unless told).
wait_flyout() {
  if [ "$1" = present ]; then wait_until "${2:-15}" flyout_shown; else wait_until "${2:-15}" flyout_gone; fi
}
# geometry [X window]: "X Y W H" of the window on the screen (the flyout's
# unless told).
geometry() {
  local id="${1:-$(flyout_id)}"
  [ -n "$id" ] || return 0
  xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# placed_at <X window> <X Y W H>: the window is there, at that size.
placed_at() { [ "$(geometry "$1")" = "$2" ]; }
# window_height [X window]: its height in pixels.
window_height() { geometry "$@" | cut -d' ' -f4; }
# shot <file name>: a screenshot of the flyout into $E2E_WORK. Fails when no
# flyout is shown: import without a window waits for one to be clicked.
shot() {
  local id
  id=$(flyout_id)
  [ -n "$id" ] || { echo "no flyout shown for $1" >&2; return 1; }
  timeout 30 import -window "$id" "$E2E_WORK/$1" && echo "screenshot: $E2E_WORK/$1"
}

# ---- its layout ----------------------------------------------------------------
# layout: the flyout's latest complete layout, "role x y w h label" per element.
layout() {
  tr -d '\r' <"$APP_LOG" | awk '$1 != "layout" { next }
    $2 == "end" { last = block; block = ""; next }
    { sub(/^layout /, ""); block = block $0 "\n" }
    END { printf "%s", last }'
}
# layout_end: how the latest layout's frame ended, "x y w h settled|unsettled".
layout_end() { tr -d '\r' <"$APP_LOG" | awk '$1 == "layout" && $2 == "end" { e = $3 " " $4 " " $5 " " $6 " " $7 } END { print e }'; }
# is_settled: the latest layout was made in a settled frame (the panel had
# its measured height) and the X window has exactly that frame's bounds.
is_settled() { flyout_shown && [ "$(layout_end)" = "$(geometry) settled" ]; }
# settled [seconds]: until is_settled (20 s unless told); what a reference
# reading, a screenshot or a click waits for.
settled() { wait_until "${1:-20}" is_settled; }
# label_of <line>: the label part of a layout line.
label_of() { cut -d' ' -f6-; }
# labels <extended regex> [role]: the labels matching it (of that role; else
# of every role but text), in layout order.
labels() { layout | awk -v r="${2:-}" 'r == "" && $1 != "text" || $1 == r' | label_of | grep -E -- "$1" || true; }
# box <label>: "x y w h" of the element with exactly that label (not its text).
box() { layout | awk -v l="$1" '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s) }
  !found && s == l && $1 != "text" { print $2, $3, $4, $5; found = 1 }'; }
# text_box <text>: "x y w h" of the text element showing exactly that.
text_box() { layout | awk -v l="$1" '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s) }
  !found && s == l && $1 == "text" { print $2, $3, $4, $5; found = 1 }'; }
# at <label>: its centre, "x y".
at() { box "$1" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'; }
has_label() { [ -n "$(box "$1")" ]; }
lacks_label() { [ -z "$(box "$1")" ]; }
# wait_at <label> [gone]: until the layout has (or no longer has) it, for 15 s.
wait_at() { if [ -z "${2:-}" ]; then wait_until 15 has_label "$1"; else wait_until 15 lacks_label "$1"; fi; }

# tint <label> <png>: how far that element's left inner edge in the
# screenshot leans to the accent's teal (green and blue over red).
tint() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  x=$((x + 4)) y=$((y + h / 2))
  convert "$E2E_WORK/$2" -format "%[fx:int(255*(p{$x,$y}.g + p{$x,$y}.b - 2*p{$x,$y}.r))]" info:
}
# lit <label> <other> <png>: a fresh screenshot shows the first highlighted
# over the second.
lit() {
  import -window "$(flyout_id)" "$E2E_WORK/$3" 2>/dev/null || return 1
  [ "$(tint "$1" "$3")" -gt $(($(tint "$2" "$3") + 8)) ]
}

# ---- input -------------------------------------------------------------------
# point_at <label> [fraction]: the pointer onto that element, at its centre
# or at that fraction of its width, once the flyout has settled (a move
# while Wine still places the window lands elsewhere); sets AT_X and AT_Y
# (flyout coordinates).
point_at() {
  local x y w h
  settled || fail "the flyout settles before '$1' is aimed at ($(layout_end) vs $(geometry))"
  read -r x y w h <<<"$(box "$1")"
  [ -n "$x" ] || { fail "no element labelled '$1'"; return 1; }
  AT_X=$(awk -v x="$x" -v w="$w" -v f="${2:-0.5}" 'BEGIN { print int(x + w * f) }')
  AT_Y=$((y + h / 2))
  xdotool mousemove --window "$(flyout_id)" "$AT_X" "$AT_Y"
}
# keys_to <label> <key...>: keys typed with the pointer resting on that
# element (X gives the keyboard to the window under the pointer).
keys_to() {
  point_at "$1" || return 0
  shift
  xdotool key "$@"
}
# pointer_away: the pointer onto the middle of the flyout's top edge, where
# nothing is, so no hover or tooltip stays on what a screenshot shows; still
# inside the window's rounded shape, so typed keys keep reaching it (without
# a window manager keys go to the window under the pointer).
pointer_away() {
  local x y w
  read -r x y w _ <<<"$(geometry)"
  [ -n "$x" ] && xdotool mousemove $((x + w / 2)) $((y + 3))
  return 0
}
# click <label> [fraction]: a click on that element (see point_at); the
# pointer then moves away.
click() {
  point_at "$@" || return 0
  # The pointer rests first, as a hand's does: a press arriving with the
  # move can miss under Wine.
  sleep 0.3
  xdotool click 1
  sleep 0.2
  pointer_away
}
# click_tab <tab label> <a label the tab shows>: a click on a tab, until the
# tab's content is laid out (one more click if the first brought nothing
# in 10 s: on a busy machine Wine may drop a click, and a second one on the
# same tab changes nothing else).
click_tab() {
  local i
  for i in 1 2; do
    click "$1"
    wait_until 10 has_label "$2" && return 0
    echo "note: the click on '$1' brought no '$2' yet; clicking it again" >&2
  done
  return 1
}
# wheel <label> <up|down> [notches]: wheel notches with the pointer on it.
wheel() {
  local button=5 i
  [ "$2" = up ] && button=4
  point_at "$1" || return 0
  for ((i = 0; i < ${3:-1}; i++)); do xdotool click "$button"; done
}

# ---- shortcuts and the stand-in monitor's log ----------------------------------
# press <accelerator>: types the combination from another Wine process.
press() { wine "$APP_CHECK" press "$1" >/dev/null 2>&1 || true; }
writes_at_least() { [ "$(ddc_writes | wc -l)" -ge "$1" ]; }
# wait_writes <n>: until the stand-in's log holds at least n writes (5 s).
wait_writes() { wait_until 5 writes_at_least "$1"; }
# press_written <accelerator>: the monitor probe runs in the background after
# start and a shortcut pressed before it ends writes nothing, so the
# combination is typed until a press makes the stand-in's log grow; again
# only after 5 s without a write.
press_written() {
  local before
  for _ in $(seq 6); do
    before=$(ddc_writes | wc -l)
    press "$1"
    wait_writes $((before + 1)) && return 0
  done
  return 1
}
