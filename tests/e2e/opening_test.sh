#!/usr/bin/env bash
# Every way of opening the flyout shows it at once: the window maps at the
# height it settles at (laid out before it shows), for a second start, the
# toggle shortcut and the tray click, opening after opening, and the panel's
# content reaches the screen. The map watcher also watches the screen under
# the window and says how long after the map the content arrived (under
# Wine the first opening's can come after the map); a screenshot taken then
# is kept to look at.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
ddc_stand_in
wine_session

xmapped="$VEXO_NATIVE_BUILD/tests/e2e/xmapped"
[ -x "$xmapped" ] || { fail "missing $xmapped"; finish; }
data="$E2E_WORK/opening-data"
rm -rf "$data"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"
xsetroot -solid '#ff00ff'

app_start "$data" opening
first=$APP_PID
wait_tray || fail "the tray icon is in the notification area"

# open_by <name> <first|again> <command...>: opens the flyout by the command while
# xmapped watches the map and then the screen under the window, and checks
# what the map and the screen show.
open_by() {
  local name=$1 when=$2 out="$E2E_WORK/mapped-$1.txt" shot="$E2E_WORK/opening_$1.png" watcher mapped mapped_h drawn x y w h
  shift 2
  "$xmapped" Vexo 30 ff00ff >"$out" &
  watcher=$!
  wait_until 10 grep -q '^ready' "$out" || fail "$name: the map watcher listens"
  "$@"
  wait "$watcher" || { fail "$name: the flyout maps and its content reaches the screen"; return; }
  read -r mapped _ mapped_h <<<"$(awk '$1 != "ready" && $2 != "drawn"' "$out")"
  drawn=$(awk '$2 == "drawn" { print $1 }' "$out")
  echo "note: $name ($when opening): the content reached the screen $(((drawn - mapped) / 1000)) ms after the map"
  read -r x y w h <<<"$(geometry)"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  echo "screenshot: $shot"
  settled || fail "$name: the flyout settles"
  expect_eq "$name: the flyout maps at the height it settles at" "$mapped_h" "$(window_height)"
  # The card's top edge, away from text: the panel's surface, not the desktop.
  is_desktop "$(pixel "$shot" $((w / 2)) 6)" && fail "$name: the screen shows the panel once its content arrived"
  expect_match "$name: the panel's content is laid out" "$(labels . | tr '\n' ' ')" '亮度'
}
close_flyout() {
  pointer_away
  xdotool key Escape
  wait_flyout absent || fail "Esc closes the flyout"
}

# second_start: vexo.exe once more, which hands over to the running one.
second_start() {
  app_start "$data" opening-second
  APP_LOG="$E2E_WORK/opening.err"
  APP_PID=$first
}
open_by first-tray first tray_click
close_flyout
open_by second-start again second_start
close_flyout
open_by shortcut again press "Ctrl+Alt+M"
close_flyout
open_by tray again tray_click
close_flyout

finish
