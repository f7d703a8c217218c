#!/usr/bin/env bash
# The picture tab as a user drives it, on Xorg dummy with a system tray:
# advanced mode opens the tab; switching software dimming on leaves the X
# server's gamma ramp alone, moving its slider from the keyboard dims it;
# typing 127.0.0.1 into the LAN field and connecting reaches the fake
# networked device; quitting from the tray menu ("退出 Vexo") puts every
# entry of the ramp back as it was before the start. Screenshots of the
# tab drawn by Direct2D are kept for review.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
: "${VEXO_NATIVE_BUILD:?set VEXO_NATIVE_BUILD to the native build directory}"
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
server="$VEXO_NATIVE_BUILD/tests/mitv/fake_tv_server"
lan_port_lock
[ -x "$server" ] || { echo "missing $server" >&2; exit 1; }
data="$E2E_WORK/picture-data"
rm -rf "$data"
mkdir -p "$data"

# The fake device on its own port, until the test ends.
rm -f "$E2E_WORK/picture-tv.in" "$E2E_WORK/picture-tv.out"
mkfifo "$E2E_WORK/picture-tv.in"
"$server" <"$E2E_WORK/picture-tv.in" >"$E2E_WORK/picture-tv.out" 2>&1 &
tv_pid=$!
exec 9>"$E2E_WORK/picture-tv.in"
stop_tv() {
  [ -n "$tv_pid" ] || return 0
  echo quit >&9 || true
  exec 9>&-
  wait "$tv_pid" || true
  tv_pid=""
}
e2e_cleanup_fns+=(stop_tv)
for _ in $(seq 100); do grep -q '^ready' "$E2E_WORK/picture-tv.out" 2>/dev/null && break; sleep 0.05; done
grep -q '^ready' "$E2E_WORK/picture-tv.out" || { echo "fake device did not start" >&2; exit 1; }

wine_session
before=$(xorg_ramp_digest) || exit 1
expect_eq "the X server starts undimmed" "$(xorg_ramp)" "r=65535 g=65535 b=65535"

flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
wait_flyout() {
  for _ in $(seq "${1:-150}"); do
    [ -n "$(flyout_id)" ] && return 0
    sleep 0.1
  done
  return 1
}
# click_at <x> <y>: a click at panel coordinates inside the flyout.
click_at() {
  xdotool mousemove --window "$id" "$1" "$2" click 1
  sleep 0.7
}
# nudge: a pointer move over the header's name, which has no action, and
# time for the frames it brings.
nudge_n=0
nudge() {
  nudge_n=$((nudge_n + 1))
  xdotool mousemove --window "$id" $((150 + nudge_n % 2)) 30
  sleep 0.3
}
# settle <n>: n nudges, time for the frames the last input started.
settle() {
  local i
  for i in $(seq "$1"); do nudge; done
}
keys() {
  local k
  for k in "$@"; do
    xdotool key "$k"
    nudge
    nudge
    nudge
    nudge
  done
}
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    xdotool type "${1:i:1}"
    settle 6
  done
}
height() { xwininfo -id "$id" | sed -nE 's/^ *Height: //p'; }
# wait_taller <pixels>: until the flyout has grown past it and then kept
# its height for a second, with no further input: the click's own frames
# carry it to the new tab's height.
wait_taller() {
  local h last=-1 same=0 i
  for i in $(seq 300); do
    h=$(height)
    if [ "$h" -gt "$1" ] && [ "$h" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 10 ] && return 0
    else
      same=0
    fi
    last=$h
    sleep 0.1
  done
  echo "note: the flyout stayed $(height) high" >&2
  return 1
}
shot() { import -window "$id" "$E2E_WORK/$1" && echo "screenshot: $E2E_WORK/$1"; }
# top <r|g|b>: the ramp's top entry of a channel now.
top() { sed -nE "s/.*\\<$1=([0-9]+).*/\\1/p" <<<"$(xorg_ramp)"; }
# red_below <value>: waits until the red top entry is below it; prints it.
red_below() {
  local r n
  for n in $(seq 30); do
    r=$(top r)
    [ -n "$r" ] && [ "$r" -lt "$1" ] && break
    nudge
  done
  echo "note: the ramp changed after $n nudges" >&2
  echo "$r"
}

VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" >"$E2E_WORK/picture.out" 2>"$E2E_WORK/picture.err" &
vexo_pid=$!
stop_vexo() { kill "$vexo_pid" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_vexo "${e2e_cleanup_fns[@]}")

if ! wait_flyout 100; then
  fail "a first start opens the flyout"
  finish
fi
id=$(flyout_id)
sleep 2
# The header's 高级 chip, right of the name and left of the more button.
click_at 294 34
if wait_taller 300; then pass "advanced mode opens the picture tab"; else fail "advanced mode opens the picture tab"; fi
shot picture_tab_d2d.png
# The software-dimming switch at the right of the tab's first card (no
# DDC/CI monitor under Wine: it is the first card).
click_at 314 173
wait_taller 500 || true
expect_eq "switching dimming on applies nothing" "$(xorg_ramp_digest)" "$before"
# From the focused switch: the soft card's minus, then its slider; Home
# takes it to its lowest, 20%.
keys Tab Tab Home
red=$(red_below 65535)
echo "note: dimmed X ramp $(xorg_ramp)"
if [ -n "$red" ] && [ "$red" -ge 12500 ] && [ "$red" -le 13700 ]; then
  pass "the soft slider at 20% dims the X server's ramp"
else
  fail "the soft slider at 20% dims the X server's ramp: $(xorg_ramp)"
fi
shot picture_dimmed_d2d.png

# The remote's switch, at the right of the LAN card; then Tab to the
# address field the switch brings up.
click_at 314 600
settle 30
keys Tab
settle 10
type_text "127.0.0.1"
settle 10
keys Tab
settle 10
keys Return
settle 30  # the connection runs in the background
shot picture_lan_d2d.png

tray=$(xdotool search --onlyvisible --name "Wine System Tray" | head -1 || true)
if [ -n "$tray" ]; then
  xdotool mousemove --window "$tray" 10 10 click 3
  sleep 1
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
expect_eq "quitting puts every entry of the ramp back" "$(xorg_ramp_digest)" "$before"

stop_tv
requests=$(sed -n 's/^requests //p' "$E2E_WORK/picture-tv.out")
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
