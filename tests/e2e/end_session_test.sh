#!/usr/bin/env bash
# The end of the session while the tray menu is open: Windows sends it to
# the session window inside the menu's own loop. The menu closes, the
# process ends with 0 and nothing on standard error, and the tray icon is
# gone. (Under Wine an icon released inside its menu showed no fault either;
# the shell tests hold that the icon outlives the menu.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
wine_session

data="$E2E_WORK/end-session-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"

app_start "$data" end-session
wait_tray || fail "the tray icon never appeared"

# A right-click that goes astray is tried again, as app_quit does.
out=
for _ in 1 2 3; do
  tray_click 3 || continue
  out=$(wine "$APP_CHECK" end-session local.vexo.app.Vexo 2>&1 | tr -d '\r')
  grep -q 'end-session: no menu' <<<"$out" || break
done
printf '%s\n' "$out" | sed 's/^/  | /'
expect_match "the end of the session reaches the instance with its menu open" "$out" 'end-session: sent'
expect_match "the menu closes" "$out" 'end-session: menu closed'
app_wait 10
expect_eq "the instance ends with 0" "$APP_STATUS" 0
expect_eq "and says nothing" "$(app_errors)" ""
if wait_until 10 bash -c '! xdotool search --onlyvisible --name "^Wine System Tray$" >/dev/null 2>&1'; then
  pass "its tray icon is gone"
else
  fail "its tray icon is still there"
fi
finish
