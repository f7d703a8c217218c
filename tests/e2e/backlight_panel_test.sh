#!/usr/bin/env bash
# The built-in panel driven through its own backlight: the stand-in WMI
# serves the first display's panel and no stand-in DDC/CI monitor answers,
# so the running instance's card is "内置 · 系统背光" with the stand-in's
# brightness, and a wheel notch on it and `vexo --brightness 30` through the
# instance reach the stand-in (its log).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/backlight_lib.sh"
e2e_start

vexo --probe
id=$(clean "$OUT" | sed -n 's/^ID: //p' | head -n 1)
expect_match "the first display has a device path" "$id" '^device:\\\\\?\\DISPLAY#.+#\{.+\}$'
instance=$(instance_name "$id")
backlight_panel panel <<EOF2
instance $instance
levels $(seq -s ' ' 0 100)
current 60
EOF2
backlight_install
: >"$BACKLIGHT_LOG"
wine_session
data="$E2E_WORK/backlight-panel-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true, "wheelStep": 5}' >"$data/settings.json"

app_start "$data" backlight_panel --show
wait_flyout present || { fail "the flyout opens"; finish; }
has_caption() { [ -n "$(text_box "内置 · 系统背光")" ]; }
wait_until 15 has_caption || { fail "the card says 内置 · 系统背光"; finish; }
pass "the card says 内置 · 系统背光"
# card: the first display's brightness slider; shown: the first percent text.
card() { labels '^亮度( · 1 · .*)?$' slider | sed -n 1p; }
shown() { layout | awk '!found && $1 == "text" && $6 ~ /^[0-9]+%$/ { sub(/%$/, "", $6); print $6; found = 1 }'; }
shows() { [ "$(shown)" = "$1" ]; }
wait_until 10 shows 60 || fail "the card shows the stand-in's 60% (it shows $(shown))"
settled && pointer_away && shot backlight_panel.png

sets() { backlight_calls | grep '^set ' || true; }
set_to() { sets | tail -1 | grep -q "^set $1 "; }
wheel "$(card)" down
wait_until 5 set_to 55 || true
expect_eq "a notch down writes 55 to the panel" "$(sets | tail -1)" "set 55 0 $instance"
wait_until 5 shows 55 || fail "the card shows 55% (it shows $(shown))"

vexo --brightness 30
expect_eq "--brightness 30 through the instance exits 0" "$STATUS" 0
expect_eq "it prints the read-back" "$(clean "$OUT")" "brightness=30"
expect_eq "the panel got level 30" "$(sets | tail -1)" "set 30 0 $instance"
vexo --get
expect_match "--get answers 30 from the instance" "$(clean "$OUT")" '^brightness=30$'

app_quit
if app_ended; then pass "quits from its menu"; else fail "quits from its menu"; fi
expect_eq "no errors on standard error" "$(app_errors)" ""
finish
