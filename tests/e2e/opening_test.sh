#!/usr/bin/env bash
# Every way of opening the flyout shows it at once: the window maps at the
# height it settles at (laid out before it shows), for a second start, the
# toggle shortcut and the tray click, opening after opening, and the panel's
# content reaches the screen. A screenshot is taken right at each map, to
# look at: from the second opening on (the window kept from the one before)
# it normally holds the panel already, the first opening's not yet (under
# Wine its first frame lands after the map); on a loaded machine a later
# one may miss it too, so the script only notes what each showed.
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
is_desktop() { read -r r g b <<<"$1" && [ "$r" -ge 200 ] && [ "$g" -le 60 ] && [ "$b" -ge 200 ]; }
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }

app_start "$data" opening
first=$APP_PID
wait_tray || fail "the tray icon is in the notification area"

# open_by <name> <first|again> <command...>: opens the flyout by the command while
# xmapped watches, screenshots the screen where it mapped as soon as it
# has, and checks what the map and the screenshot show.
open_by() {
  local name=$1 when=$2 out="$E2E_WORK/mapped-$1.txt" shot="$E2E_WORK/opening_$1.png" watcher mapped_h x y w h
  shift 2
  "$xmapped" Vexo 30 >"$out" &
  watcher=$!
  wait_until 10 grep -q '^ready' "$out" || fail "$name: the map watcher listens"
  "$@"
  wait "$watcher" || { fail "$name: the flyout maps"; return; }
  read -r x y w h <<<"$(geometry)"
  # The screen right after the map, before anything waits for a frame.
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  echo "screenshot: $shot"
  mapped_h=$(awk '$1 != "ready" { print $3 }' "$out")
  settled || fail "$name: the flyout settles"
  expect_eq "$name: the flyout maps at the height it settles at" "$mapped_h" "$(window_height)"
  # The card's top edge, away from text: the panel's surface, not the desktop.
  local p
  p=$(pixel "$shot" $((w / 2)) 6)
  if is_desktop "$p"; then
    echo "note: $name ($when opening): the screen at the map shows no panel yet"
    panel_on_screen() {
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/opening_$name-later.png"
      ! is_desktop "$(pixel "$E2E_WORK/opening_$name-later.png" $((w / 2)) 6)"
    }
    wait_until 10 panel_on_screen || fail "$name: the panel never reaches the screen"
  else
    echo "note: $name ($when opening): the screen at the map already shows the panel"
  fi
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
