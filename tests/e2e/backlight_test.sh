#!/usr/bin/env bash
# The built-in panel's backlight under Wine: Wine's own WMI has none, so
# every display reports "Backlight: none"; with the stand-in WMI serving the
# first display's panel, the report lists it and a write reaches it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/backlight_lib.sh"
e2e_start

vexo --probe
expect_eq "probe exits 0" "$STATUS" 0
count=$(sed -n 's/^Detected logical displays: \([0-9]*\)$/\1/p' <<<"$OUT")
expect_match "at least one display" "$count" '^[1-9][0-9]*$'
expect_eq "Wine's displays are all built-in" "$(clean "$OUT" | grep -c '^Connection: 内置$')" "$count"
expect_eq "Wine's WMI: no backlight on any display" "$(clean "$OUT" | grep -c '^Backlight: none$')" "$count"

id=$(clean "$OUT" | sed -n 's/^ID: //p' | head -n 1)
expect_match "the first display has a device path" "$id" '^device:\\\\\?\\DISPLAY#.+#\{.+\}$'
instance=$(instance_name "$id")
backlight_panel panel <<EOF2
instance $instance
levels 0 10 20 30 40 50 60 70 80 90 100
current 60
EOF2
backlight_install

rm -f "$BACKLIGHT_LOG"
vexo --probe
expect_eq "probe with the stand-in exits 0" "$STATUS" 0
expect_eq "nothing on standard error" "$ERR" ""
first=$(clean "$OUT" | awk '/^Monitor: /{n++} n==1')
expect_eq "the first display's backlight line" "$(grep '^Backlight: ' <<<"$first")" "Backlight: WMI, 11 levels, now 60%"
expect_eq "the line follows the connection and mode lines" \
  "$(grep -A1 '^Mode: ' <<<"$first" | sed -n 2p)" "Backlight: WMI, 11 levels, now 60%"
expect_eq "the other displays have none" "$(clean "$OUT" | grep -c '^Backlight: none$')" "$((count - 1))"
expect_match "the stand-in was asked" "$(backlight_calls)" '^query WmiMonitorBrightness$'

# A write through the display package lands on the nearest level and reads back.
rm -f "$BACKLIGHT_LOG"
out=$(wine "$VEXO_WINDOWS_BUILD/tests/display_check.exe" backlight 33 2>&1 | tr -d '\r')
expect_match "display_check found the backlight" "$out" 'backlight: WMI, 11 levels, now 60%'
expect_match "the nearest level was set" "$out" 'set: level 30'
expect_match "and read back" "$out" 'read: level 30, 30%'
expect_eq "the stand-in got one write of level 30" "$(backlight_calls | grep '^set ')" "set 30 0 $instance"

# A write the panel refuses is an error, not a success.
backlight_panel refusing <<EOF2
instance $instance
current 60
set-fails
EOF2
out=$(wine "$VEXO_WINDOWS_BUILD/tests/display_check.exe" backlight 80 2>&1 | tr -d '\r')
expect_match "a refused write is an error" "$out" 'set: display: WMI brightness write failed \(0x80041001\)'

finish
