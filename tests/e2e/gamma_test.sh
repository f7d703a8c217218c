#!/usr/bin/env bash
# Gamma-ramp dimming under Wine: a ramp is applied to the first display and
# restored. Wine's X11 driver handles ramps only through XF86VidMode, which
# a virtual X server may lack; then the refusal path is what is checked.
source "$(dirname "$0")/lib.sh"
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"

set +e
out=$(wine "$check" gamma 2>&1 | tr -d '\r')
status=$?
set -e
printf '%s\n' "$out" | sed 's/^/  | /'
expect_eq "gamma check exits 0" "$status" 0
set_line=$(grep '^set: ' <<<"$out" || true)
case "$set_line" in
  "set: <nil>" | "set: display: the system limited the dimming [limited]")
    echo "note: Wine accepted a dimmed ramp"
    expect_eq "the dimmed ramp is loaded" "$(grep -c '^dimmed ramp loaded$' <<<"$out")" 1
    expect_eq "restore puts the original ramp back" "$(grep -c '^restored: original ramp back$' <<<"$out")" 1
    ;;
  *)
    echo "note: Wine refused gamma ramps on this display: ${set_line#set: }"
    expect_match "the refusal is one of the documented errors" "$set_line" \
      '^set: display: (unable to capture original gamma calibration|Windows refused the gamma ramp)$'
    if [ "$set_line" = "set: display: unable to capture original gamma calibration" ]; then
      expect_eq "the ramp could not be read" "$(grep -c '^read: refused$' <<<"$out")" 1
    fi
    expect_eq "nothing dimmed is left behind" "$(grep -c '^dimmed ramp' <<<"$out" || true)" 0
    ;;
esac

finish
