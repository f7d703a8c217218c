#!/usr/bin/env bash
# `--monitor all --input 0x11` through the running instance with two
# displays, each with the stand-in DDC/CI monitor behind it: each monitor's
# switch is its own, so both answer with status 0, a line each, and both
# writes reach their monitors (the stand-in's log says which).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_install
ddc_monitor inputs <<EOF
description Vexo Stand-in Monitor
vcp 10 60 100
vcp 60 15 18
capabilities (prot(monitor)type(LCD)model(Stand-in)vcp(10 60(0F 11 12))mccs_ver(2.2))
EOF
wine_session
xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"
data="$E2E_WORK/inputs-data"
mkdir -p "$data"

app_start "$data" inputs
# Once its icon is up the instance holds the lock: the command goes to it.
wait_tray || fail "the instance is up"
expect_input_all "instance"
vexo --monitor all --get
expect_eq "instance: both monitors read 0x11 back" "$(clean "$OUT" | grep 'input=')" "1.input=0x11
2.input=0x11"

expect_eq "no errors on standard error" "$(app_errors)" ""
app_quit
finish
