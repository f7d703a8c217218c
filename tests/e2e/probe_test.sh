#!/usr/bin/env bash
# The diagnostics report under Wine: exact line formats, with and without an
# X display, and the report file.
source "$(dirname "$0")/lib.sh"
e2e_start

title='Vexo diagnostics — Windows monitor capabilities (read-only)'
lan='LAN: disabled (no requests, no subnet scan)'

vexo --probe
expect_eq "probe exits 0" "$STATUS" 0
expect_eq "title line" "$(sed -n 1p <<<"$OUT")" "$title"
count=$(sed -n 's/^Detected logical displays: \([0-9]*\)$/\1/p' <<<"$OUT")
expect_match "display count line" "$count" '^[1-9][0-9]*$'
expect_eq "one monitor block per display" "$(grep -c '^Monitor: ' <<<"$OUT")" "$count"
expect_eq "every block starts with an empty line" "$(grep -B1 '^Monitor: ' <<<"$OUT" | grep -c '^$')" "$count"
expect_match "identity line" "$(grep '^ID: ' <<<"$OUT" | head -1)" '^ID: (device:|gdi:)\S+'
expect_match "connection line" "$(grep '^Connection: ' <<<"$OUT" | head -1)" '^Connection: (VGA|DVI|HDMI|DisplayPort|内置|unknown)$'
expect_eq "LAN line ends the report" "$(tail -n 2 <<<"$OUT")" "$(printf '\n%s' "$lan")"
expect_eq "nothing on standard error" "$ERR" ""

# Only the report, whatever else is asked for; the login state stays as it was.
before=$(run_key_value local.vexo.app)
vexo --probe --show --open-at-login on --smoke 1s
expect_eq "probe with other options exits 0" "$STATUS" 0
expect_eq "probe with other options writes the same title" "$(sed -n 1p <<<"$OUT")" "$title"
expect_eq "login state untouched" "$(run_key_value local.vexo.app)" "$before"

# No X display at all.
saved_display=$DISPLAY
unset DISPLAY
vexo --probe
export DISPLAY=$saved_display
expect_eq "probe without a display exits 0" "$STATUS" 0
expect_eq "probe without a display ends with the LAN line" "$(tail -n 1 <<<"$OUT")" "$lan"

# --report replaces an existing file's contents.
report="$E2E_WORK/report.txt"
head -c 20000 /dev/zero | tr '\0' '@' >"$report"
vexo --probe --report "$(win_path "$report")"
expect_eq "report exits 0" "$STATUS" 0
expect_eq "report leaves standard output empty" "$OUT" ""
expect_eq "report file starts with the title" "$(head -n 1 "$report")" "$title"
expect_eq "report file holds only the report" "$(grep -c @@ "$report" || true)" 0
expect_eq "report file ends with the LAN line" "$(tail -n 1 "$report")" "$lan"

vexo --probe --report 'C:\no\such\folder\r.txt'
expect_eq "unopenable report exits 1" "$STATUS" 1
expect_match "unopenable report is fatal" "$ERR" '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} open C:\\no\\such\\folder\\r\.txt: .+'

# A report that cannot be written (a full disk) is fatal too, not a silent 0.
vexo --probe --report 'Z:\dev\full'
expect_eq "unwritable report exits 1" "$STATUS" 1
expect_match "unwritable report is fatal" "$ERR" '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} write Z:\\dev\\full: .+'

finish
