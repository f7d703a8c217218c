#!/usr/bin/env bash
# The widget gallery through the Direct2D canvas, next to the native Cairo
# one: both pictures stay in the work dir to be looked at side by side.
source "$(dirname "$0")/lib.sh"
e2e_start
render="$VEXO_WINDOWS_BUILD/tests/gallery_d2d.exe"
native="${VEXO_NATIVE_BUILD:-}/tests/ui/gallery_cairo"
want_size="800 x 1920"  # the page (400 x 960 DIPs) at twice the size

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

rm -f "$E2E_WORK/gallery_d2d.png"
set +e
out=$(cd "$E2E_WORK" && wine "$render" gallery_d2d.png 2>&1 | tr -d '\r')
status=$?
set -e
printf '%s\n' "$out"
expect_eq "the gallery program succeeds" "$status" 0
expect_eq "the Direct2D PNG has the page's size" "$(png_size "$E2E_WORK/gallery_d2d.png")" "$want_size"

if [ -x "$native" ]; then
  rm -f "$E2E_WORK/gallery_cairo.png"
  "$native" "$E2E_WORK/gallery_cairo.png"
  expect_eq "the Cairo PNG has the same size" "$(png_size "$E2E_WORK/gallery_cairo.png")" "$want_size"
fi

finish
