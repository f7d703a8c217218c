# The flyout as a test reaches it: where vexo.exe (started with
# VEXO_DEBUG_LAYOUT=1, its standard error in $log) laid out its labelled
# elements, waits for the window to settle, and clicks on elements by label.
# Source it after lib.sh.

flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
# layout: the flyout's latest complete layout, "role x y w h label" per element.
layout() {
  tr -d '\r' <"$log" | awk '$1 != "layout" { next }
    $2 == "end" { last = block; block = ""; next }
    { sub(/^layout /, ""); block = block $0 "\n" }
    END { printf "%s", last }'
}
# box <label>: "x y w h" of the element with exactly that label (not its text).
box() { layout | awk -v l="$1" '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s) }
  s == l && $1 != "text" { print $2, $3, $4, $5; exit }'; }
# at <label>: its centre, "x y".
at() { box "$1" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'; }
# wait_at <label> [gone]: until the layout has (or no longer has) it, for 10 s.
wait_at() {
  for _ in $(seq 100); do
    if [ -z "${2:-}" ]; then [ -n "$(at "$1")" ] && return 0; else [ -z "$(at "$1")" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# geometry: "X Y W H" of the flyout on the screen.
geometry() {
  xwininfo -id "$(flyout_id)" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# steady [half-seconds]: until the flyout's size and place and its layout
# have not changed for that long (default 12: six seconds; a frame of a long
# list may take a while under Wine, and settling takes a few).
steady() {
  local before="" now same=0
  for _ in $(seq 120); do
    now="$(geometry) $(wc -c <"$log")"
    if [ "$now" = "$before" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge "${1:-12}" ] && return 0
    before=$now
    sleep 0.5
  done
}
# placed: until the flyout's size and place have not changed for 1.5 s (a
# countdown keeps its layout changing, so steady would wait it out); a click
# while Wine still moves the window lands elsewhere.
placed() {
  local before="" now same=0
  for _ in $(seq 60); do
    now="$(geometry)"
    if [ "$now" = "$before" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 3 ] && return 0
    before=$now
    sleep 0.5
  done
}
# click <label> [fraction]: a click on that element, at its centre or at that
# fraction of its width; the pointer then moves away, so no hover or tooltip
# stays on what the next screenshot shows.
click() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  [ -n "$x" ] || { fail "no element labelled '$1' to click"; return 0; }
  x=$(awk -v x="$x" -v w="$w" -v f="${2:-0.5}" 'BEGIN { print int(x + w * f) }')
  y=$((y + h / 2))
  # The pointer rests first: a press arriving with the move can miss.
  xdotool mousemove --window "$(flyout_id)" "$x" "$y"
  sleep 0.3
  xdotool click 1
  sleep 0.2
  xdotool mousemove --window "$(flyout_id)" 2 2
}
