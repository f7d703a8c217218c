#!/usr/bin/env bash
# "打开系统显示器设置…" of the panel's more-menu ("更多", a native pop-up menu
# of the flyout's), chosen as a user chooses it. Wine has no handler for
# ms-settings: URIs: the test registers one of its own in its prefix, which
# writes what it was given to a file, and the item must hand it
# ms-settings:display. (Without a handler the item falls back to the classic
# control panel, control.exe desk.cpl, which starts under Wine but shows
# nothing: Wine has no desk.cpl. The native shell tests cover that path.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
data="$E2E_WORK/display-settings-data"
rm -rf "$data"
mkdir -p "$data"
opened="$WINEPREFIX/drive_c/vexo-opened.txt"
rm -f "$opened"
handler='HKLM\Software\Classes\ms-settings\shell\open\command'

handed() { [ -s "$opened" ]; }

wine reg add "$handler" /ve /d 'cmd.exe /c echo %1> C:\vexo-opened.txt' /f >/dev/null 2>&1
app_start "$data" display-settings --show
if ! wait_flyout present || ! wait_at "更多"; then
  fail "the flyout opens"
  finish
fi
settled || fail "the flyout settles"
# "更多", then its second item (Wine's menu starts with nothing highlighted:
# the second Down is the second item).
click "更多"
wine "$APP_CHECK" menu-key down down return >/dev/null 2>&1 || true
wait_until 15 handed || true
expect_eq "the system's ms-settings handler is handed ms-settings:display" \
  "$({ cat "$opened" 2>/dev/null || true; } | tr -d '\r' | sed 's/ *$//')" "ms-settings:display"

if wait_tray; then
  app_quit
  expect_eq "quitting from the tray menu exits 0" "$APP_STATUS" 0
else
  fail "the tray icon is in the notification area"
fi
finish
