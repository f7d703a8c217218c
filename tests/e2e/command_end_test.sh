#!/usr/bin/env bash
# Commands through a running instance when their sender or the instance
# ends first. The second display's stand-in monitor waits while a hold file
# exists, as a slow monitor does, so a command can be caught waiting on it.
# A sender killed while its command waits has the command dropped: the
# monitor it had not reached is sent nothing for it, even once it answers.
# A command waiting on the monitor when the instance quits (from the tray
# menu, or at the end of the session) is answered "the running instance is
# quitting" at once, not at its time-out.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
wine_session
xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"

hold="$E2E_WORK/monitor2.hold"
ddc_install
ddc_monitor held <<EOF2
description Virtual DDC Monitor
vcp 10 65 100
vcp 12 70 100
capabilities (prot(monitor)type(LCD)vcp(10 12))
display 2
hold $(win_path "$hold")
EOF2
# ddc_said <extended regex>: a line of the stand-in's log matches.
ddc_said() { { tr -d '\r' 2>/dev/null <"$DDC_LOG" || true; } | grep -E -- "$1" >/dev/null; }

data="$E2E_WORK/command-end-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"

# send_in_background <name> <args...>: vexo.exe with the command, its output
# in $E2E_WORK/<name>.out, "status <n>" appended once it ends; sets SENT_PID.
send_in_background() {
  local name=$1
  shift
  : >"$E2E_WORK/$name.out"
  (
    set +e
    wine "$VEXO_EXE" "$@" >"$E2E_WORK/$name.out" 2>&1
    echo "status $?" >>"$E2E_WORK/$name.out"
  ) &
  SENT_PID=$!
}
sent_output() { tr -d '\r' <"$E2E_WORK/$1.out"; }
sent_ended() { grep -q '^status ' "$E2E_WORK/$1.out"; }

# ---- a sender that gives up ---------------------------------------------------
rm -f "$DDC_LOG"
touch "$hold"
app_start "$data" instance
wait_tray || fail "the instance shows its tray icon"
wait_until 30 ddc_said '^held .* DISPLAY2$' || fail "the second monitor's probe waits at its hold"
# The first monitor answers at once: its write says the command is in hand.
wine "$VEXO_EXE" --monitor 1 --contrast 20 --monitor 2 --brightness 40 >"$E2E_WORK/gave-up.out" 2>&1 &
gave_up=$!
wait_until 30 ddc_said '^set 12 20 DISPLAY1$' || fail "the command reached the first monitor"
stop_pid "$gave_up"
# Answered after the instance saw the first sender's pipe close.
vexo --monitor 1 --get
expect_eq "gave up: the instance answers the next command" "$STATUS" 0
rm -f "$hold"
vexo --monitor 2 --get
expect_eq "gave up: the second monitor answers once let go" "$STATUS" 0
expect_match "gave up: and reads back its own brightness" "$(clean "$OUT")" '^brightness=65$'
expect_eq "gave up: the second monitor was sent nothing for the sender that left" "$(ddc_writes_to 2)" ""
expect_eq "gave up: the first monitor keeps what it was sent" "$(ddc_writes_to 1)" "set 12 20"

# ---- the tray menu's quit while a command waits on the monitor ----------------
touch "$hold"
send_in_background at-quit --monitor 2 --brightness 45
wait_until 30 ddc_said '^held set 10 45 DISPLAY2$' || fail "menu quit: the command's write waits at the hold"
tray_click 3 || true
wine "$APP_CHECK" menu-key end return >/dev/null 2>&1 || true
if wait_until 10 sent_ended at-quit; then pass "menu quit: the command's sender ends"; else fail "menu quit: the command's sender ends"; fi
expect_eq "menu quit: it hears the instance is quitting, status 1" "$(sent_output at-quit)" \
  "the running instance is quitting
status 1"
rm -f "$hold"
app_wait 30
expect_eq "menu quit: the instance ends with 0" "$APP_STATUS" 0

# ---- the end of the session while a command waits on the monitor --------------
app_start "$data" instance-2
wait_tray || fail "the second instance shows its tray icon"
vexo --monitor 2 --get
expect_eq "end of session: the second monitor is probed" "$STATUS" 0
touch "$hold"
send_in_background at-end --monitor 2 --brightness 55
wait_until 30 ddc_said '^held set 10 55 DISPLAY2$' || fail "end of session: the command's write waits at the hold"
# Sent with the tray menu open, as the end of the session test does; a
# right-click that goes astray is tried again.
out=
for _ in 1 2 3; do
  tray_click 3 || continue
  out=$(wine "$APP_CHECK" end-session local.vexo.app.Vexo 2>&1 | tr -d '\r')
  grep -q 'end-session: no menu' <<<"$out" || break
done
expect_match "end of session: it reaches the instance" "$out" 'end-session: sent'
if wait_until 10 sent_ended at-end; then pass "end of session: the command's sender ends"; else fail "end of session: the command's sender ends"; fi
expect_eq "end of session: it hears the instance is quitting, status 1" "$(sent_output at-end)" \
  "the running instance is quitting
status 1"
rm -f "$hold"
app_wait 30
expect_eq "end of session: the instance ends with 0" "$APP_STATUS" 0

xorg_unplug DUMMY1
finish
