#!/usr/bin/env bash
# The tray application as a user meets it, under a real X server with a
# system tray: a first start with an empty profile opens a 360-pixel flyout
# titled "Vexo" by itself; a tray click closes it and the next one opens it
# again; quitting from the tray menu ("退出 Vexo") exits 0 and leaves
# "launchedBefore": true in settings.json. A screenshot of the flyout is
# kept for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
data="$E2E_WORK/shell-data"
rm -rf "$data"
mkdir -p "$data"

wine_session
app_start "$data" shell

if wait_flyout present; then
  pass "a first start opens the flyout by itself"
  settled || fail "the flyout settles at its own height"
  expect_eq "the flyout is 360 pixels wide" "$(geometry | cut -d' ' -f3)" 360
  shot shell_flyout.png
else
  fail "a first start opens the flyout by itself"
fi

if tray_shown; then
  pass "the tray icon is in the notification area"
  tray_click
  if wait_flyout absent; then pass "a tray click closes the open flyout"; else fail "a tray click closes the open flyout"; fi
  sleep 1  # past the double-click time: two clicks, not one double click
  tray_click
  if wait_flyout present; then pass "the next click opens it again"; else fail "the next click opens it again"; fi
else
  fail "the tray icon is in the notification area"
fi

app_quit
expect_eq "quitting from the tray menu exits 0" "$APP_STATUS" 0
expect_match "the settings remember the first launch" "$(cat "$data/settings.json" 2>/dev/null)" '"launchedBefore": true'
finish
