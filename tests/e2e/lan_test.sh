#!/usr/bin/env bash
# The LAN remote as a user drives it, on Xorg dummy against the fake
# networked device: 高级, the remote's switch, 127.0.0.1 typed into the
# address field and the connect chip; then on 概览 the input chips are
# exactly the device's sources in ascending ID order, a click on the volume
# slider makes the device's volume walk by key presses to the percent the
# panel shows, and a chip click switches the device's source. The flyout's
# labelled elements come from its VEXO_DEBUG_LAYOUT lines, the device's state
# from the fake's own "state" answer. Screenshot: lan_overview.png.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/layout_lib.sh"
: "${VEXO_NATIVE_BUILD:?set VEXO_NATIVE_BUILD to the native build directory}"
command -v xdotool >/dev/null && command -v import >/dev/null ||
  { echo "missing xdotool or ImageMagick: bash scripts/deps.sh e2e_input" >&2; exit 1; }
server="$VEXO_NATIVE_BUILD/tests/mitv/fake_tv_server"
lan_port_lock
[ -x "$server" ] || { echo "missing $server" >&2; exit 1; }
data="$E2E_WORK/lan-data"
rm -rf "$data"
mkdir -p "$data"
printf '{"launchedBefore": true}' >"$data/settings.json"
log="$E2E_WORK/lan.err"

# The fake device, its sources given out of order: the panel sorts them.
tv_in="$E2E_WORK/lan-tv.in" tv_out="$E2E_WORK/lan-tv.out"
rm -f "$tv_in" "$tv_out"
mkfifo "$tv_in"
"$server" --volume 30 --source "23=DP" --source "0=HDMI 1" --source "4=AV" <"$tv_in" >"$tv_out" 2>&1 &
tv_pid=$!
exec 9>"$tv_in"
stop_tv() {
  [ -n "$tv_pid" ] || return 0
  echo quit >&9 || true
  exec 9>&-
  wait "$tv_pid" || true
  tv_pid=""
}
e2e_cleanup_fns+=(stop_tv)
for _ in $(seq 100); do grep -q '^ready' "$tv_out" 2>/dev/null && break; sleep 0.05; done
grep -q '^ready' "$tv_out" || { echo "fake device did not start" >&2; exit 1; }
# tv_state: the device's "state" block, asked for now (called in command
# substitutions, so it counts the blocks already written, not its calls).
tv_state() {
  local k n
  k=$(($(grep -c '^end' "$tv_out" || true) + 1))
  echo state >&9
  for _ in $(seq 100); do
    n=$(grep -c '^end' "$tv_out" || true)
    [ "$n" -ge "$k" ] && break
    sleep 0.05
  done
  awk -v k="$k" '/^state / { i++ } i == k && !/^end/' "$tv_out"
}
tv_volume() { tv_state | awk '/^state / { print $3 }'; }
tv_source() { tv_state | awk '/^state / { print $5 }'; }
tv_presses() { tv_state | grep -c 'keyevent' || true; }

wine_session
VEXO_DEBUG_LAYOUT=1 VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" --show >"$E2E_WORK/lan.out" 2>"$log" &
vexo_pid=$!
stop_vexo() { kill "$vexo_pid" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_vexo "${e2e_cleanup_fns[@]}")

# text_right_of <label>: the text element on that element's row, right of it.
text_right_of() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  layout | awk -v x=$((x + w)) -v cy=$((y + h / 2)) '$1 == "text" && $2 >= x && $3 <= cy && $3 + $5 >= cy {
    s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s); print s; exit }'
}
# chips: the button labels inside the input card, below its title 输入源.
chips() {
  layout | awk '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s) }
    $1 == "text" && s == "输入源" { top = $3 + $5; next }
    top && $1 == "button" && $3 >= top { print s }'
}
# nudge: a pointer move over the header's name, which has no action: the
# frames a key brings under Wine follow input.
nudge_n=0
nudge() {
  nudge_n=$((nudge_n + 1))
  xdotool mousemove --window "$(flyout_id)" $((150 + nudge_n % 2)) 30
  sleep 0.3
}
# chip_tint <label> <png>: how much a chip's inside near its left edge leans
# to the accent (green + blue - 2 red); the chosen chip's wash raises it.
chip_tint() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  x=$((x + 4)) y=$((y + h / 2))
  convert "$E2E_WORK/$2" -format "%[fx:int(255*(p{$x,$y}.g + p{$x,$y}.b - 2*p{$x,$y}.r))]" info:
}
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    xdotool type "${1:i:1}"
    nudge
    nudge
    nudge
  done
}

for _ in $(seq 150); do [ -n "$(flyout_id)" ] && break; sleep 0.1; done
[ -n "$(flyout_id)" ] || { fail "--show opens the flyout"; finish; }
wait_at "高级" || fail "the header's 高级 chip is laid out"
sleep 2
click "高级"
steady 6
# The remote's switch; its address field and connect chip come with it.
wait_at "启用局域网遥控" || fail "the picture tab offers the LAN remote's switch"
click "启用局域网遥控"
steady 6
if wait_at "显示器 IP 地址"; then
  click "显示器 IP 地址"
  steady
  # The first key after the click is lost under Wine here (it took a "1"):
  # End, which changes nothing in an empty field, goes first.
  xdotool key End
  nudge
  nudge
  nudge
  type_text "127.0.0.1"
  steady
  import -window "$(flyout_id)" "$E2E_WORK/lan_address.png" && echo "screenshot: $E2E_WORK/lan_address.png"
  click "连接所选显示器"
else
  fail "switching the remote on shows the address field"
fi
# The connection runs in the background; the panel asks for sources first.
for _ in $(seq 60); do tv_state | grep -q 'getvolume' && break; sleep 0.5; done
steady 6

wait_at "概览" || fail "the tab row has 概览"
click "概览"
steady 6
wait_at "显示器音量" || true
expect_eq "the input chips are the device's sources, by ID" "$(chips)" "$(printf 'HDMI 1\nAV\nDP')"
expect_eq "the card names the LAN as its channel" "$(layout | awk '$1 == "text"' | cut -d' ' -f6- | grep -x '局域网' || true)" "局域网"
expect_eq "the volume shows the device's reading" "$(text_right_of 显示器音量)" "30%"
import -window "$(flyout_id)" "$E2E_WORK/lan_overview_before.png" && echo "screenshot: $E2E_WORK/lan_overview_before.png"

# A click at three quarters of the volume slider: the panel shows the new
# percent and the device is walked to it.
if wait_at "显示器音量"; then
  click "显示器音量" 0.75
  steady
  shown=$(text_right_of 显示器音量)
  want=${shown%\%}
  volume=""
  for _ in $(seq 60); do
    volume=$(tv_volume)
    [ "$volume" = "$want" ] && break
    sleep 0.5
  done
  echo "note: the panel shows $shown, the device is at $volume after $(tv_presses) key presses"
  [ -n "$want" ] && [ "$want" -ge 60 ] && [ "$want" -le 90 ] && pass "the click moves the shown volume to $shown" ||
    fail "the click moves the shown volume near three quarters: '$shown'"
  expect_eq "the device's volume ends on the shown value" "$volume" "$want"
  last_key=$(tv_state | grep keyevent | tail -1)
  expect_match "the device was walked up by its remote's key" "$last_key" 'keycode=volumeup'
  steady
  expect_eq "the volume stays on the shown value" "$(tv_volume)" "$want"
else
  fail "the overview tab shows the volume slider"
fi
steady 6
import -window "$(flyout_id)" "$E2E_WORK/lan_overview.png" && echo "screenshot: $E2E_WORK/lan_overview.png"

# A chip: the device is switched to that source's ID, and the chip takes
# the highlight from the one before.
click "DP"
for _ in $(seq 40); do [ "$(tv_source)" = 23 ] && break; sleep 0.5; done
expect_eq "the DP chip switches the device to source 23" "$(tv_source)" 23
steady 6
import -window "$(flyout_id)" "$E2E_WORK/lan_overview_dp.png" && echo "screenshot: $E2E_WORK/lan_overview_dp.png"
dp=$(chip_tint DP lan_overview_dp.png) av=$(chip_tint AV lan_overview_dp.png)
[ "$dp" -gt $((av + 8)) ] && pass "the DP chip is highlighted ($dp over $av)" ||
  fail "the DP chip is highlighted: tint $dp, the AV chip $av"
click "HDMI 1"
for _ in $(seq 40); do [ "$(tv_source)" = 0 ] && break; sleep 0.5; done
expect_eq "the HDMI 1 chip switches the device to source 0" "$(tv_source)" 0
steady 6
import -window "$(flyout_id)" "$E2E_WORK/lan_overview_hdmi1.png" && echo "screenshot: $E2E_WORK/lan_overview_hdmi1.png"
finish
