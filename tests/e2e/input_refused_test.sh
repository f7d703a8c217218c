#!/usr/bin/env bash
# A monitor whose capabilities string lists inputs it then refuses to
# switch to (it answers reads, refuses every write): a click on its HDMI 1
# chip is tried, the chips all stay, the highlight stays on the input the
# monitor is still on (DP), and the panel's notice says the switch failed.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_install
ddc_monitor app <<'EOM'
description Refusing Monitor
vcp 10 60 100
vcp 60 15 18
refuse-writes
capabilities (prot(monitor)type(LCD)vcp(10 60(0F 11 12))mccs_ver(2.2))
EOM
: >"$DDC_LOG"
wine_session
data="$E2E_WORK/refused-data"
rm -rf "$data"
mkdir -p "$data"

app_start "$data" refused
wait_flyout present || { fail "the flyout opens"; finish; }
wait_at "HDMI 1" || fail "the listed inputs have chips"
settled || fail "the flyout settles"
wait_until 5 lit "DP" "HDMI 1" refused_before.png || fail "the DP chip is lit: the monitor is on DP"
click "HDMI 1"
tried() { ddc_log | grep -q '^refused-set 60 17 '; }
wait_until 5 tried || fail "the switch to HDMI 1 is sent, and refused"
says_failed() { layout | awk '$1 == "text"' | grep -q '显示器设置失败'; }
wait_until 5 says_failed || fail "the notice says the switch failed"
for chip in DP "HDMI 1" "HDMI 2"; do
  [ -n "$(box "$chip")" ] || fail "the $chip chip stays"
done
settled || fail "the flyout settles"
pointer_away
wait_until 5 lit "DP" "HDMI 1" refused_after.png || fail "the highlight stays on DP"
expect_eq "nothing was taken by the monitor" "$(ddc_writes)" ""
app_quit
expect_eq "no errors on standard error" "$(app_errors)" ""
finish
