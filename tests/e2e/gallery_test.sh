#!/usr/bin/env bash
# The widget gallery through the Direct2D canvas under Wine, next to the
# native Cairo one: both pictures stay in the work dir to be looked at side
# by side. Each program also writes where the page's labelled elements lie;
# the two must lay the page out alike, and their pictures must agree, within
# a tolerance, at points taken from that layout: inside each button near its
# left edge, and a quarter and three quarters along each slider's track.
# Neither picture may be blank.
source "$(dirname "$0")/lib.sh"
e2e_start
render="$VEXO_WINDOWS_BUILD/tests/gallery_d2d.exe"
native="${VEXO_NATIVE_BUILD:-}/tests/ui/gallery_cairo"
want_size="800 x 1920"  # the page (400 x 960 DIPs) at twice the size
scale=2
# How far apart a channel may be: the backends blend gradients each their
# own way, a step or two apart; a chip's states are 16 and more apart.
tolerance=8

# "<width> x <height>" from a PNG's header, or "not a PNG".
png_size() {
  if [ "$(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "not a PNG"
    return
  fi
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "$w x $h"
}

# The layout lines of a program's output, "role x y w h label" each.
layout_of() { awk '$1 == "layout" { sub(/^layout /, ""); print }' <<<"$1"; }
# Role and label of each element, in layout order: what the page holds.
elements() { awk '{ s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s); print $1, s }' <<<"$1"; }
# Elements placed more than a DIP apart in the two layouts (text boxes
# aside: each backend measures its own glyphs).
misplaced() {
  paste -d'\n' <(printf '%s\n' "$1") <(printf '%s\n' "$2") | awk '
    NR % 2 == 1 { split($0, a, " "); line = $0; next }
    a[1] != "text" { for (i = 2; i <= 5; i++) if ($i - a[i] > 1 || a[i] - $i > 1) { print line " / " $2, $3, $4, $5; break } }'
}
# The sample points of a layout, "x y what" in pixels.
samples() {
  awk -v s="$scale" '{ label = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", label) }
    $1 == "button" { printf "%d %d %s %s\n", ($2 + 4) * s, ($3 + $5 / 2) * s, $1, label }
    $1 == "slider" { for (f = 0.25; f < 1; f += 0.5)
      printf "%d %d %s %s at %g\n", ($2 + 8 + f * ($4 - 16)) * s, ($3 + $5 / 2) * s, $1, label, f }' <<<"$1"
}
# colours <png> <points>: the colour at each point, RRGGBB, one a line.
colours() {
  convert "$1" -format "$(awk '{ printf "%%[hex:p{%d,%d}]\\n", $1, $2 }' <<<"$2")" info: | cut -c1-6
}
# apart <RRGGBB> <RRGGBB>: the largest difference of a channel.
apart() {
  local i d most=0
  for i in 0 2 4; do
    d=$((16#${1:i:2} - 16#${2:i:2}))
    d=${d#-}
    [ "$d" -le "$most" ] || most=$d
  done
  echo "$most"
}

rm -f "$E2E_WORK/gallery_d2d.png"
set +e
out=$(cd "$E2E_WORK" && VEXO_DEBUG_LAYOUT=1 wine "$render" gallery_d2d.png 2>&1 | tr -d '\r')
status=$?
set -e
printf '%s\n' "$out" | grep -v '^layout ' || true
expect_eq "the gallery program succeeds" "$status" 0
expect_eq "the Direct2D PNG has the page's size" "$(png_size "$E2E_WORK/gallery_d2d.png")" "$want_size"
d2d_layout=$(layout_of "$out")

if [ ! -x "$native" ]; then
  fail "the native gallery_cairo is built (VEXO_NATIVE_BUILD)"
  finish
fi
rm -f "$E2E_WORK/gallery_cairo.png"
cairo_out=$(VEXO_DEBUG_LAYOUT=1 "$native" "$E2E_WORK/gallery_cairo.png" 2>&1)
expect_eq "the Cairo PNG has the same size" "$(png_size "$E2E_WORK/gallery_cairo.png")" "$want_size"
cairo_layout=$(layout_of "$cairo_out")
printf '%s\n' "$cairo_layout" >"$E2E_WORK/gallery_cairo.layout"
printf '%s\n' "$d2d_layout" >"$E2E_WORK/gallery_d2d.layout"

# ---- the layouts -------------------------------------------------------------
expect_eq "both lay out the same elements" "$(elements "$d2d_layout")" "$(elements "$cairo_layout")"
expect_eq "both place them alike" "$(misplaced "$cairo_layout" "$d2d_layout")" ""

# ---- the pictures at the layout's points -------------------------------------
points=$(samples "$cairo_layout")
count=$(grep -c . <<<"$points" || true)
if [ "$count" -lt 20 ]; then
  fail "the layout gives sample points: $count"
  finish
fi
mapfile -t cairo < <(colours "$E2E_WORK/gallery_cairo.png" "$points")
mapfile -t d2d < <(colours "$E2E_WORK/gallery_d2d.png" "$points")
mapfile -t what <<<"$points"
expect_eq "a colour read at each point" "${#cairo[@]} ${#d2d[@]}" "$count $count"
differ=0
for ((i = 0; i < count; i++)); do
  d=$(apart "${cairo[i]}" "${d2d[i]}")
  if [ "$d" -gt "$tolerance" ]; then
    echo "  ${what[i]}: Cairo ${cairo[i]}, Direct2D ${d2d[i]} ($d apart)" >&2
    differ=$((differ + 1))
  fi
done
expect_eq "Direct2D and Cairo agree at the $count points within $tolerance a channel" "$differ" 0

# ---- not blank -----------------------------------------------------------------
# not_blank <name> <png> <colour at each point...>: the points fall on fills
# of several colours (backdrop, cards, chips, the accent), and the picture as
# a whole has the many shades of its text, icons and gradients.
not_blank() {
  local name=$1 png=$2 distinct shades
  shift 2
  distinct=$(printf '%s\n' "$@" | sort -u | wc -l)
  if [ "$distinct" -ge 4 ]; then pass "the $name points show $distinct colours"; else
    fail "the $name points show only $distinct colours"
  fi
  shades=$(convert "$png" -format %k info:)
  if [ "$shades" -ge 256 ]; then pass "the $name picture has $shades colours"; else
    fail "the $name picture has only $shades colours"
  fi
}
not_blank Cairo "$E2E_WORK/gallery_cairo.png" "${cairo[@]}"
not_blank Direct2D "$E2E_WORK/gallery_d2d.png" "${d2d[@]}"

finish
