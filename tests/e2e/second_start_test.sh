#!/usr/bin/env bash
# A second start of the tray application: with "launchedBefore" true the
# first opens nothing by itself; a second vexo.exe exits 0 at once and the
# first one's flyout maps, 360 pixels wide, while the first runs on.
E2E_XSERVER=xorg-dummy
: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
# A prefix of its own: the stand-in replaces a system DLL in it.
export WINEPREFIX="${DDC_WINEPREFIX:-$VEXO_WINDOWS_BUILD/wine-prefix-ddc}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
wine_session

data="$E2E_WORK/second-start-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"

app_start "$data" second-start-first
first=$APP_PID
wait_tray || fail "the tray icon never appeared"
# A first start would open after 300 ms; give it far longer.
sleep 2
expect_eq "a later start opens nothing by itself" "$(flyout_id)" ""

app_start "$data" second-start-second
second=$APP_PID
set +e
timeout 30 tail --pid="$second" -f /dev/null
wait "$second"
status=$?
set -e
expect_eq "the second start exits 0" "$status" 0
expect_eq "and says nothing" "$(cat "$E2E_WORK/second-start-second.err")" ""
if wait_flyout present 100; then
  pass "the second start opens the first one's flyout"
  expect_eq "the flyout is 360 pixels wide" "$(xwininfo -id "$(flyout_id)" | sed -nE 's/^ *Width: //p')" 360
else
  fail "the second start opens the first one's flyout"
fi
if kill -0 "$first" 2>/dev/null; then pass "the first instance runs on"; else fail "the first instance ended"; fi

APP_PID=$first
app_quit
expect_eq "the first quits from the tray menu with 0" "$APP_STATUS" 0
finish
