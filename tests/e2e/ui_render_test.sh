#!/usr/bin/env bash
# The toolkit's demo page through the Direct2D canvas: the program probes its
# own pixels and text metrics; the picture stays in the work dir for review.
source "$(dirname "$0")/lib.sh"
e2e_start
render="$VEXO_WINDOWS_BUILD/tests/ui_render_d2d.exe"

set +e
out=$(cd "$E2E_WORK" && wine "$render" demo_d2d.png 2>&1 | tr -d '\r')
status=$?
set -e
printf '%s\n' "$out"
expect_eq "the render program succeeds" "$status" 0
expect_match "a CJK family is the default" "$out" 'default family (Microsoft YaHei UI|Microsoft YaHei|WenQuanYi Micro Hei|Noto Sans CJK SC)'
expect_match "strokes end in round caps" "$out" 'round caps drawn'
expect_match "gradients blend their stops along their angle" "$out" 'gradients drawn along their angle'
expect_match "it also draws into a window" "$out" 'drew into a window'
expect_eq "the PNG is written" "$(head -c 8 "$E2E_WORK/demo_d2d.png" | od -An -tx1 | tr -d ' \n')" "89504e470d0a1a0a"

finish
