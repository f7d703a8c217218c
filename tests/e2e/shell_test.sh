#!/usr/bin/env bash
# The tray application as a user meets it, under a real X server with a
# system tray: a first start with an empty profile opens a 360-pixel flyout
# titled "Vexo" by itself; a tray click closes it and the next one opens it
# again; quitting from the tray menu ("退出 Vexo") exits 0 and leaves
# "launchedBefore": true in settings.json. A screenshot of the flyout is
# kept for review.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
data="$E2E_WORK/shell-data"
rm -rf "$data"
mkdir -p "$data"

wine_session
# flyout_id: the visible flyout's X window, or nothing.
flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
# wait_flyout <present|absent> [tenths]: until the flyout is (not) mapped.
wait_flyout() {
  for _ in $(seq "${2:-150}"); do
    if [ "$1" = present ]; then [ -n "$(flyout_id)" ] && return 0; else [ -z "$(flyout_id)" ] && return 0; fi
    sleep 0.1
  done
  return 1
}

VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" >"$E2E_WORK/shell.out" 2>"$E2E_WORK/shell.err" &
vexo_pid=$!
stop_vexo() { kill "$vexo_pid" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_vexo "${e2e_cleanup_fns[@]}")

if wait_flyout present 100; then
  pass "a first start opens the flyout by itself"
  id=$(flyout_id)
  sleep 2  # the panel reports its height after its first frames
  expect_eq "the flyout is 360 pixels wide" "$(xwininfo -id "$id" | sed -nE 's/^ *Width: //p')" 360
  import -window "$id" "$E2E_WORK/shell_flyout.png" && echo "screenshot: $E2E_WORK/shell_flyout.png"
else
  fail "a first start opens the flyout by itself"
fi

tray=$(xdotool search --onlyvisible --name "Wine System Tray" | head -1 || true)
if [ -n "$tray" ]; then
  pass "the tray icon is in the notification area"
  xdotool mousemove --window "$tray" 10 10 click 1
  if wait_flyout absent; then pass "a tray click closes the open flyout"; else fail "a tray click closes the open flyout"; fi
  sleep 1  # past a double click
  xdotool mousemove --window "$tray" 10 10 click 1
  if wait_flyout present; then pass "the next click opens it again"; else fail "the next click opens it again"; fi
  xdotool mousemove --window "$tray" 10 10 click 3
  sleep 1
  # The menu: 打开 Vexo, a separator, 退出 Vexo.
  wine "$check" menu-key down down return >/dev/null 2>&1 || true
else
  fail "the tray icon is in the notification area"
fi

set +e
timeout 30 tail --pid="$vexo_pid" -f /dev/null || kill "$vexo_pid" 2>/dev/null
wait "$vexo_pid"
status=$?
set -e
expect_eq "quitting from the tray menu exits 0" "$status" 0
expect_match "the settings remember the first launch" "$(cat "$data/settings.json" 2>/dev/null)" '"launchedBefore": true'
finish
