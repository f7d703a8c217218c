#!/usr/bin/env bash
# The picture tab as a user drives it, on Xorg dummy with a system tray:
# advanced mode opens the tab; switching software dimming on leaves the X
# server's gamma ramp alone, moving its slider from the keyboard dims it;
# typing 127.0.0.1 into the LAN field and connecting reaches the fake
# networked device; quitting from the tray menu ("退出 Vexo") puts every
# entry of the ramp back as it was before the start. Where things are comes
# from the flyout's layout lines. Screenshots of the tab drawn by Direct2D
# are kept for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/tv_lib.sh"
e2e_start
tv_start
wine_session
data="$E2E_WORK/picture-data"
rm -rf "$data"
mkdir -p "$data"

# ramp_top <r|g|b>: the ramp's top entry of a channel now.
ramp_top() { sed -nE "s/.*\\<$1=([0-9]+).*/\\1/p" <<<"$(xorg_ramp)"; }
red_between() { local r; r=$(ramp_top r); [ -n "$r" ] && [ "$r" -ge "$1" ] && [ "$r" -le "$2" ]; }
shows_text() { [ -n "$(text_box "$1")" ]; }
# shows_typed <label>: a screenshot shows characters in that text field
# (light pixels in its left half, clear of its border and of the caret of
# an empty field).
shows_typed() {
  local x y w h png="$E2E_WORK/picture-typing.png"
  read -r x y w h <<<"$(box "$1")"
  import -window "$(flyout_id)" "$png" 2>/dev/null || return 1
  awk -v f="$(convert "$png" -crop $((w / 2 - 16))x$((h - 16))+$((x + 16))+$((y + 8)) +repage \
    -colorspace gray -threshold 55% -format '%[fx:mean]' info:)" 'BEGIN { exit !(f > 0.01) }'
}

before=$(xorg_ramp_digest) || exit 1
expect_eq "the X server starts undimmed" "$(xorg_ramp)" "r=65535 g=65535 b=65535"

app_start "$data" picture
if ! wait_flyout present || ! wait_at "高级"; then
  fail "a first start opens the flyout"
  finish
fi
settled || fail "the flyout settles"
click "高级"
if wait_at "启用软件调光与色温"; then
  pass "advanced mode opens the picture tab"
else
  fail "advanced mode opens the picture tab"
fi
settled || fail "the flyout settles"
shot picture_tab_d2d.png

# No DDC/CI monitor under Wine: software dimming is the tab's first card.
click "启用软件调光与色温"
wait_at "软件调光" || fail "switching dimming on shows its slider"
settled || fail "the flyout settles"
expect_eq "switching dimming on applies nothing" "$(xorg_ramp_digest)" "$before"

# A hover over the soft slider's + button shows on the screen, and once the
# pointer leaves, the window is as it was before (up to the 1–2 levels a
# partial redraw may blend differently): frames that change a little are
# drawn, and copied to the window, only where they changed.
pixels_apart() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
shot_as() { import -window "$(flyout_id)" "$E2E_WORK/$1" 2>/dev/null; }
hover_shows() { shot_as picture-hovered.png && [ "$(pixels_apart "$E2E_WORK/picture-before-hover.png" "$E2E_WORK/picture-hovered.png")" -gt 20 ]; }
hover_gone() { shot_as picture-after-hover.png && [ "$(pixels_apart "$E2E_WORK/picture-before-hover.png" "$E2E_WORK/picture-after-hover.png")" -eq 0 ]; }
pointer_away
settled || fail "the flyout settles"
sleep 0.5  # past the switch's own transition
shot_as picture-before-hover.png
point_at "增大" 0.3
if wait_until 5 hover_shows; then
  pass "hovering the + button changes the window"
else
  fail "hovering the + button changes the window"
fi
pointer_away
if wait_until 5 hover_gone; then
  pass "the pointer gone, the window shows what it did before the hover"
else
  fail "the pointer gone, the window shows what it did before the hover:" \
    "$(pixels_apart "$E2E_WORK/picture-before-hover.png" "$E2E_WORK/picture-after-hover.png") pixels differ"
fi
# From the switch: the soft card's minus, then its slider; Home takes it
# to its lowest, 20%.
keys_to "启用软件调光与色温" Tab Tab Home
wait_until 10 red_between 12500 13700 || true
echo "note: dimmed X ramp $(xorg_ramp)"
if red_between 12500 13700; then
  pass "the soft slider at 20% dims the X server's ramp"
else
  fail "the soft slider at 20% dims the X server's ramp: $(xorg_ramp)"
fi
wait_until 5 shows_text 20 || fail "the soft slider shows 20"
settled || fail "the flyout settles"

shot picture_dimmed_d2d.png

# The remote's switch brings up the address field, next in the focus order,
# and the connect chip after it.
click "启用局域网遥控"
if wait_at "显示器 IP 地址"; then
  settled || fail "the flyout settles"
  keys_to "启用局域网遥控" Tab
  xdotool type "127.0.0.1"
  # Tab moves the focus as it arrives, and characters the field has not
  # taken in a frame yet would go with it: the address shows first.
  wait_until 5 shows_typed "显示器 IP 地址" || echo "note: the address field shows nothing typed" >&2
  xdotool key Tab Return
  # The connection runs in the background; the footer tells when it is up.
  wait_until 30 shows_text "已通过局域网连接 · 澎湃 OS 遥控" || echo "note: the footer never showed the link" >&2
  settled || fail "the flyout settles"
else
  fail "switching the remote on shows the address field"
fi
shot picture_lan_d2d.png

if wait_tray; then
  app_quit
  expect_eq "quitting from the tray menu exits 0" "$APP_STATUS" 0
else
  fail "the tray icon is in the notification area"
fi
expect_eq "quitting puts every entry of the ramp back" "$(xorg_ramp_digest)" "$before"

tv_stop
requests=$(tv_requests)
echo "note: the fake device answered ${requests:-0} requests"
if [ "${requests:-0}" -ge 2 ]; then
  pass "connecting reached the fake device (sources and volume)"
else
  fail "connecting reached the fake device: ${requests:-0} requests"
fi
settings=$(cat "$data/settings.json" 2>/dev/null || true)
expect_match "the typed address is kept" "$settings" '"networkHost": "127.0.0.1"'
expect_match "the link is remembered for the monitor" "$settings" '"networkMonitor": "[^"]+'
finish
