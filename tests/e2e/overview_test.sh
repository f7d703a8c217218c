#!/usr/bin/env bash
# The overview tab as a user drives it, against the stand-in DDC/CI monitor
# under a real X server: dragging the brightness slider sends a coalesced
# series of writes ending on the value under the pointer; a click on the 观影
# scene sends its brightness, 100; a click on the HDMI 1 chip switches the
# monitor's input (VCP 60 to 0x11) and the chip takes the highlight. Where
# things are is read off screenshots: the accent colour marks the slider's
# fill and the highlighted scene and chip. A screenshot is kept for review.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
data="$E2E_WORK/overview-data"
rm -rf "$data"
mkdir -p "$data"
: >"$DDC_LOG"

ddc_monitor overview <<EOF2
description Vexo Stand-in Monitor
vcp 10 60 100
vcp 12 50 100
vcp 62 30 100
vcp 60 15 18
capabilities (prot(monitor)type(LCD)model(Stand-in)vcp(10 12 60(0F 11 12) 62)mccs_ver(2.2))
EOF2
ddc_install
wine_session

flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
VEXO_DATA_DIR=$(winepath -w "$data") WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxva2=n" \
  wine "$VEXO_EXE" >"$E2E_WORK/overview.out" 2>"$E2E_WORK/overview.err" &
vexo_pid=$!
stop_vexo() { kill "$vexo_pid" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_vexo "${e2e_cleanup_fns[@]}")

id=""
for _ in $(seq 150); do
  id=$(flyout_id)
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { fail "the flyout opens"; finish; }
# accents <png>: the flyout's accent-coloured pixels, one line per group of
# rows holding them: "<kind> <top> <bottom> <left> <right>", kind "track"
# for a run at least 40 wide (a slider's fill), else "mark" (text, borders).
accents() {
  local raw="$E2E_WORK/overview.rgb" size
  size=$(identify -format '%w %h' "$1")
  convert "$1" -depth 8 "rgb:$raw"
  python3 - "$raw" $size <<'PY'
import sys
raw, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(raw, "rb").read()
def accent(x, y):
    i = (y * w + x) * 3
    r, g, b = data[i], data[i + 1], data[i + 2]
    return abs(r - 0x8e) < 24 and abs(g - 0xe9) < 24 and abs(b - 0xe1) < 24
rows = []
for y in range(h):
    xs = [x for x in range(w) if accent(x, y)]
    if not xs:
        continue
    run = best = 1
    for a, b in zip(xs, xs[1:]):
        run = run + 1 if b == a + 1 else 1
        best = max(best, run)
    rows.append((y, min(xs), max(xs), best >= 40))
groups = []
for y, l, r, track in rows:
    g = groups[-1] if groups else None
    if g and y == g[2] + 1 and track == g[0]:
        g[2], g[3], g[4] = y, min(g[3], l), max(g[4], r)
    else:
        groups.append([track, y, y, l, r])
for track, top, bottom, l, r in groups:
    print("track" if track else "mark", top, bottom, l, r)
PY
}
shot() { import -window "$id" "$E2E_WORK/$1"; }
# to <x> <y>: the pointer to a point of the flyout, in screen coordinates:
# with a window given, xdotool warps the pointer, which Wine does not take
# for motion while it holds a grab (a drag); XTest moves it as a mouse does.
to() {
  local ox oy
  ox=$(xwininfo -id "$id" | sed -nE 's/^ *Absolute upper-left X: *//p')
  oy=$(xwininfo -id "$id" | sed -nE 's/^ *Absolute upper-left Y: *//p')
  xdotool mousemove $((ox + $1)) $((oy + $2))
}

# Until the probe has answered and the panel shows both sliders (brightness
# and volume) and has settled.
groups=""
for _ in $(seq 30); do
  sleep 0.5
  shot overview_d2d.png
  groups=$(accents "$E2E_WORK/overview_d2d.png")
  [ "$(grep -c '^track' <<<"$groups" || true)" -ge 2 ] && break
done
sleep 1
shot overview_d2d.png && echo "screenshot: $E2E_WORK/overview_d2d.png"
groups=$(accents "$E2E_WORK/overview_d2d.png")
echo "$groups"
read -r _ top bottom x0 fillEnd < <(grep '^track' <<<"$groups" | head -1) || true
if [ -z "${top:-}" ]; then
  fail "the brightness slider is drawn"
  finish
fi
pass "the brightness slider is drawn"
y=$(((top + bottom) / 2))
# The fill runs to the knob's centre, under the 16-pixel knob: at 60% the
# knob's centre is x0 + 8 + 0.6 × (width − 16).
knob=$((fillEnd + 8))
span=$(python3 -c "print(round(($knob - $x0 - 8) / 0.6))")
at() { python3 -c "print(round($x0 + 8 + $1 / 100 * $span))"; }
value_at() { python3 -c "print(round(($1 - $x0 - 8) / $span * 100))"; }

# ---- the drag --------------------------------------------------------------
: >"$DDC_LOG"
to "$knob" "$y"
xdotool mousedown 1
moves=0
for v in 64 68 72 76 80 84; do
  to "$(at "$v")" "$y"
  moves=$((moves + 1))
  sleep 0.1
done
end=$(at 84)
xdotool mouseup 1
want=$(value_at "$end")
sleep 2
writes=$(sed -nE 's/^set 10 ([0-9]+).*/\1/p' "$DDC_LOG" | tr -d '\r')
echo "brightness writes: $(echo $writes)"
last=$(tail -1 <<<"$writes")
count=$(grep -c . <<<"$writes" || true)
if [ -n "$last" ] && [ "$((last - want))" -le 1 ] && [ "$((want - last))" -le 1 ]; then
  pass "the drag ends on the value under the pointer ($want)"
else
  fail "the drag ends on the value under the pointer: sent '$last', want $want"
fi
if [ "$count" -ge 1 ] && [ "$count" -le "$moves" ] && sort -nc <<<"$writes" 2>/dev/null; then
  pass "the drag sent a rising series of at most one write per move ($count for $moves)"
else
  fail "the drag sent a rising series of at most one write per move: $count for $moves"
fi

# ---- a scene ---------------------------------------------------------------
# Card edges: the slider sits between two 30-wide step buttons (gap 8) in a
# card with padding 14; the scene row and the input card share that width.
left=$((x0 - 52))
right=$((x0 + span + 16 + 52))
# At 84% no scene matches; 80 lights 日间, which shows where the row is.
to "$(at 80)" "$y"
xdotool click 1
sleep 2
shot overview_scene.png
groups=$(accents "$E2E_WORK/overview_scene.png")
echo "$groups"
tracks=$(grep -c '^track' <<<"$groups" || true)
read -r _ stop sbottom _ _ < <(grep '^mark' <<<"$groups" | awk -v y="$bottom" '$2 > y + 40' | head -1) || true
if [ -n "${stop:-}" ] && [ "$tracks" -ge 2 ]; then
  sceneY=$(((stop + sbottom) / 2))
  width=$(((right - left - 18) / 4))
  echo "scene row at y $sceneY, buttons $width wide from x $left"
  : >"$DDC_LOG"
  to $((left + 2 * (width + 6) + width / 2)) "$sceneY"
  xdotool click 1
  sleep 2
  expect_eq "a click on 观影 sends its brightness" "$(sed -nE 's/^set 10 ([0-9]+).*/\1/p' "$DDC_LOG" | tr -d '\r' | tail -1)" 100
else
  fail "the 日间 scene lights up at 80%"
fi

# ---- an input chip -----------------------------------------------------------
shot overview_inputs.png
groups=$(accents "$E2E_WORK/overview_inputs.png")
# The highlighted chip (DP, the first column) is the lowest accent mark.
read -r _ ctop cbottom cleft cright < <(grep '^mark' <<<"$groups" | tail -1) || true
if [ -n "${ctop:-}" ]; then
  chipY=$(((ctop + cbottom) / 2))
  column=$(((right - left - 28 - 18) / 4))
  : >"$DDC_LOG"
  to $((left + 14 + column + 6 + column / 2)) "$chipY"
  xdotool click 1
  sleep 2
  expect_eq "a click on HDMI 1 switches the input" "$(sed -nE 's/^set 60 ([0-9]+).*/\1/p' "$DDC_LOG" | tr -d '\r' | tail -1)" 17
  shot overview_after.png
  read -r _ _ _ nleft _ < <(accents "$E2E_WORK/overview_after.png" | grep '^mark' | tail -1) || true
  if [ -n "${nleft:-}" ] && [ "$nleft" -gt "$cright" ]; then
    pass "the highlight moves to the HDMI 1 chip"
  else
    fail "the highlight moves to the HDMI 1 chip (was ${cleft}-${cright}, now from ${nleft:-nothing})"
  fi
else
  fail "the current input's chip is highlighted"
fi
echo "screenshot: $E2E_WORK/overview_after.png"
finish
