#!/usr/bin/env bash
# A second start of the tray application: with "launchedBefore" true the
# first opens nothing by itself; a second vexo.exe exits 0 at once and the
# first one's flyout maps, 360 pixels wide, while the first runs on; another
# program's window of the instance's class, made after the first one's,
# hears nothing of it; Esc closes that flyout.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
ddc_stand_in
wine_session

data="$E2E_WORK/second-start-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"

app_start "$data" second-start-first
first=$APP_PID
wait_tray || fail "the tray icon never appeared"
# Nothing to wait for: a first start would open 300 ms after its tray icon,
# so this looks well past that.
sleep 2
expect_eq "a later start opens nothing by itself" "$(flyout_id)" ""

impostor_start || fail "the other program's window is up"

app_start "$data" second-start-second
second=$APP_PID
set +e
timeout 30 tail --pid="$second" -f /dev/null
wait "$second"
status=$?
set -e
expect_eq "the second start exits 0" "$status" 0
expect_eq "and says nothing" "$(app_errors second-start-second)" ""
if wait_flyout present; then
  pass "the second start opens the first one's flyout"
  APP_LOG="$E2E_WORK/second-start-first.err"
  settled || fail "the flyout settles"
  expect_eq "the flyout is 360 pixels wide" "$(geometry | cut -d' ' -f3)" 360
  # Opened for another process, it still takes the keyboard.
  pointer_away
  xdotool key Escape
  if wait_flyout absent; then pass "Esc closes the flyout the second start opened"; else fail "Esc closes the flyout the second start opened"; fi
else
  fail "the second start opens the first one's flyout"
fi
if kill -0 "$first" 2>/dev/null; then pass "the first instance runs on"; else fail "the first instance ended"; fi
expect_eq "the other program's window received nothing" "$(impostor_received)" 0
stop_impostor

APP_PID=$first
app_quit
expect_eq "the first quits from the tray menu with 0" "$APP_STATUS" 0
finish
