#!/usr/bin/env bash
# The report's DDC/CI part with our stand-in dxva2.dll in the prefix's system
# directory: real VCP lines and capabilities from a virtual monitor, then the
# transport's refusals as the report shows them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start

caps='(prot(monitor)type(LCD)model(VX27)cmds(01 02 03 07 0C F3)vcp(02 10 12 14(05 08 0B) 60(0F 11 12) 62 D6(01 04))mccs_ver(2.2))'
ddc_monitor answering <<EOF2
# brightness and contrast answer; the speaker volume does not
description Virtual DDC Monitor
vcp 10 65 100
vcp 12 70 100
vcp 60 15 18
vcp 62 30 100
fail 62
offset 10 -1
capabilities $caps
EOF2

ddc_install
rm -f "$DDC_LOG"
vexo --probe
expect_eq "probe exits 0" "$STATUS" 0
expect_eq "nothing on standard error" "$ERR" ""
count=$(sed -n 's/^Detected logical displays: \([0-9]*\)$/\1/p' <<<"$OUT")
expect_match "at least one display" "$count" '^[1-9][0-9]*$'
want="VCP 0x10 brightness: current=65 maximum=100 readable=true
VCP 0x12 contrast: current=70 maximum=100 readable=true
VCP 0x62 volume: current=0 maximum=0 readable=false
Capabilities: $caps"
expect_eq "first monitor's DDC/CI lines" "$(ddc_blocks | head -n 4 | tr -d '\r')" "$want"
expect_eq "every monitor reads brightness" "$(grep -c '^VCP 0x10 brightness: current=65 maximum=100 readable=true$' <<<"$OUT")" "$count"
expect_eq "no monitor unavailable" "$(grep -c '^DDC/CI unavailable' <<<"$OUT" || true)" 0
expect_match "the stand-in came from the system directory" "$(tr -d '\r' <"$DDC_LOG" | sort -u)" \
  '^load [Cc]:\\windows\\system32\\dxva2\.dll$'

# Refusals and gaps, one virtual monitor each.
check_refusal() {  # <what> <expected line>
  vexo --probe
  expect_eq "$1: exits 0" "$STATUS" 0
  expect_eq "$1" "$(ddc_blocks | head -n 1 | tr -d '\r')" "$2"
}
ddc_monitor ambiguous <<EOF2
physical 2
vcp 10 65 100
EOF2
check_refusal "two physical monitors behind one display" \
  "DDC/CI unavailable: display: ambiguous logical display has multiple physical monitors; DDC disabled"

ddc_monitor silent <<EOF2
capabilities $caps
EOF2
check_refusal "a monitor without DDC/CI" "DDC/CI unavailable: display: no DDC/CI answer"

ddc_monitor nocaps <<EOF2
vcp 62 10 50
EOF2
vexo --probe
expect_eq "no capabilities string" "$(ddc_blocks | head -n 4 | tr -d '\r')" \
  "VCP 0x10 brightness: current=0 maximum=0 readable=false
VCP 0x12 contrast: current=0 maximum=0 readable=false
VCP 0x62 volume: current=10 maximum=50 readable=true
Capabilities: not supplied"

export VEXO_TEST_MONITOR='C:\no\such\monitor.txt'
check_refusal "no virtual monitor at all" "DDC/CI unavailable: display: no physical monitor"

finish
