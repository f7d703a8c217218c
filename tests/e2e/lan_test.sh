#!/usr/bin/env bash
# The LAN remote as a user drives it, on Xorg dummy against the fake
# networked device: 高级, the remote's switch, 127.0.0.1 typed into the
# address field and the connect chip; then on 概览 the input chips are
# exactly the device's sources in ascending ID order, a click on the volume
# slider makes the device's volume walk by key presses to the percent the
# panel shows, and a chip click switches the device's source. The flyout's
# labelled elements come from its VEXO_DEBUG_LAYOUT lines, the device's state
# from the fake's own "state" answer. Screenshot: lan_overview.png.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/tv_lib.sh"
e2e_start

data="$E2E_WORK/lan-data"
rm -rf "$data"
mkdir -p "$data"
printf '{"launchedBefore": true}' >"$data/settings.json"

# The fake device, its sources given out of order: the panel sorts them.
tv_start --volume 30 --source "23=DP" --source "0=HDMI 1" --source "4=AV"

wine_session
app_start "$data" lan --show

# text_right_of <label>: the text element on that element's row, right of it.
text_right_of() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  [ -n "$x" ] || return 0
  layout | awk -v x=$((x + w)) -v cy=$((y + h / 2)) '!found && $1 == "text" && $2 >= x && $3 <= cy && $3 + $5 >= cy {
    s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s); print s; found = 1 }'
}
# chips: the button labels inside the input card, below its title 输入源.
chips() {
  layout | awk '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s) }
    $1 == "text" && s == "输入源" { top = $3 + $5; next }
    top && $1 == "button" && $3 >= top { print s }'
}
# chip_tint <label> <png>: how much a chip's inside near its left edge leans
# to the accent (green + blue - 2 red); the chosen chip's wash raises it.
chip_tint() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  x=$((x + 4)) y=$((y + h / 2))
  convert "$E2E_WORK/$2" -format "%[fx:int(255*(p{$x,$y}.g + p{$x,$y}.b - 2*p{$x,$y}.r))]" info:
}
tv_asked() { tv_state | grep -- "$1" >/dev/null; }
volume_is() { [ "$(tv_volume)" = "$1" ]; }
source_is() { [ "$(tv_source)" = "$1" ]; }
volume_shown() { [[ "$(text_right_of 显示器音量)" =~ ^[0-9]+%$ ]]; }
volume_shown_not() { volume_shown && [ "$(text_right_of 显示器音量)" != "$1" ]; }
# lit <chip> <over chip> <png>: a screenshot in which the first chip has the
# highlight, the second not.
lit() {
  settled && shot "$3" >/dev/null || return 1
  [ "$(chip_tint "$1" "$3")" -gt $(($(chip_tint "$2" "$3") + 8)) ]
}

wait_flyout present || { fail "--show opens the flyout"; finish; }
wait_at "高级" || fail "the header's 高级 chip is laid out"
click "高级"
# The remote's switch; its address field and connect chip come with it.
wait_at "启用局域网遥控" || fail "the picture tab offers the LAN remote's switch"
click "启用局域网遥控"
if wait_at "显示器 IP 地址"; then
  click "显示器 IP 地址"
  # Keys go to the window under the pointer (no window manager here), and
  # the pointer left the corner, outside the flyout's rounded shape: back
  # onto the field, with no click.
  point_at "显示器 IP 地址"
  xdotool type --delay 100 "127.0.0.1"
  settled
  shot lan_address.png
  click "连接所选显示器"
else
  fail "switching the remote on shows the address field"
fi
# The connection runs in the background; the panel asks for sources first.
wait_until 30 tv_asked getvolume || fail "connecting reads the device's volume"

wait_at "概览" || fail "the tab row has 概览"
click_tab "概览" "显示器音量" || true
wait_at "DP" || true
wait_until 10 volume_shown || true
settled
expect_eq "the input chips are the device's sources, by ID" "$(chips)" "$(printf 'HDMI 1\nAV\nDP')"
expect_eq "the card names the LAN as its channel" "$(labels '^局域网$' text)" "局域网"
expect_eq "the volume shows the device's reading" "$(text_right_of 显示器音量)" "30%"
shot lan_overview_before.png

# A click at three quarters of the volume slider: the panel shows the new
# percent and the device is walked to it.
if has_label "显示器音量"; then
  click "显示器音量" 0.75
  wait_until 10 volume_shown_not "30%" || true
  settled
  shown=$(text_right_of 显示器音量)
  want=${shown%\%}
  wait_until 30 volume_is "$want" || true
  volume=$(tv_volume)
  echo "note: the panel shows $shown, the device is at $volume after $(tv_presses) key presses"
  [ -n "$want" ] && [ "$want" -ge 60 ] && [ "$want" -le 90 ] && pass "the click moves the shown volume to $shown" ||
    fail "the click moves the shown volume near three quarters: '$shown'"
  expect_eq "the device's volume ends on the shown value" "$volume" "$want"
  last_key=$(tv_state | grep keyevent | tail -1)
  expect_match "the device was walked up by its remote's key" "$last_key" 'keycode=volumeup'
  # Walked there, it is left alone: no more presses for a while.
  presses=$(tv_presses)
  sleep 3
  expect_eq "the volume stays on the shown value" "$(tv_volume)" "$want"
  expect_eq "no key presses after the walk" "$(tv_presses)" "$presses"
else
  fail "the overview tab shows the volume slider"
fi
settled
shot lan_overview.png

# A chip: the device is switched to that source's ID, and the chip takes
# the highlight from the one before.
click "DP"
wait_until 20 source_is 23 || true
expect_eq "the DP chip switches the device to source 23" "$(tv_source)" 23
wait_until 10 lit DP AV lan_overview_dp.png || true
echo "screenshot: $E2E_WORK/lan_overview_dp.png"
dp=$(chip_tint DP lan_overview_dp.png) av=$(chip_tint AV lan_overview_dp.png)
[ "$dp" -gt $((av + 8)) ] && pass "the DP chip is highlighted ($dp over $av)" ||
  fail "the DP chip is highlighted: tint $dp, the AV chip $av"
click "HDMI 1"
wait_until 20 source_is 0 || true
expect_eq "the HDMI 1 chip switches the device to source 0" "$(tv_source)" 0
settled
shot lan_overview_hdmi1.png
finish
