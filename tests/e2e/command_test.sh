#!/usr/bin/env bash
# Setting and reading monitor values from the command line, with our
# stand-in dxva2.dll as the monitor: first with no instance running (the
# process writes and reads back itself), then through a running instance
# with its flyout open, which carries the command out and answers. What the
# monitor was sent comes from the stand-in's write log; a screenshot of the
# running instance's flyout stays in the work dir for review.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start

ddc_answering() {
  ddc_monitor answering <<EOF2
description Virtual DDC Monitor
vcp 10 65 100
vcp 12 70 100
vcp 60 15 18
vcp 62 30 100
capabilities (prot(monitor)type(LCD)vcp(10 12 60(0F 11 12) 62))
EOF2
}

ddc_install
ddc_answering

# ---- no instance running: the process does it itself -----------------------
rm -f "$DDC_LOG"
vexo --brightness 60
expect_eq "alone: --brightness 60 exits 0" "$STATUS" 0
expect_eq "alone: it prints what the monitor read back" "$(clean "$OUT")" "brightness=60"
expect_eq "alone: nothing on standard error" "$(clean "$ERR")" ""
expect_eq "alone: the monitor was sent 60" "$(ddc_writes)" "set 10 60"

rm -f "$DDC_LOG"
vexo --get
expect_eq "alone: --get exits 0" "$STATUS" 0
expect_eq "alone: --get prints the monitor's values" "$(clean "$OUT")" \
  "brightness=65
contrast=70
volume=30
input=0x0F
dim=off
warmth=0"
expect_eq "alone: --get sends nothing" "$(ddc_writes)" ""

# A switch by itself: the process ends only once the monitor has it.
rm -f "$DDC_LOG"
vexo --input 0x11
expect_eq "alone: --input 0x11 exits 0" "$STATUS" 0
expect_eq "alone: it prints the input switched to" "$(clean "$OUT")" "input=0x11"
expect_eq "alone: the monitor was sent 0x11 before the process ended" "$(ddc_writes)" "set 60 17"

# ---- two displays, no instance: every monitor, or one --monitor each ------
# Each display has a monitor of its own behind the stand-in, which logs
# which display each write reached.
wine_session
xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"
rm -f "$DDC_LOG"
vexo --monitor all --brightness 40
expect_eq "two displays: --monitor all exits 0" "$STATUS" 0
expect_eq "two displays: one answer line per monitor" "$(clean "$OUT")" "1.brightness=40
2.brightness=40"
expect_eq "two displays: the first monitor was sent 40" "$(ddc_writes_to 1)" "set 10 40"
expect_eq "two displays: the second monitor was sent 40" "$(ddc_writes_to 2)" "set 10 40"
rm -f "$DDC_LOG"
vexo --monitor 1 --brightness 30 --monitor 2 --brightness 70
expect_eq "two displays: a --monitor each exits 0" "$STATUS" 0
expect_eq "two displays: each monitor reads back its own" "$(clean "$OUT")" "1.brightness=30
2.brightness=70"
expect_eq "two displays: the first monitor was sent 30 only" "$(ddc_writes_to 1)" "set 10 30"
expect_eq "two displays: the second monitor was sent 70 only" "$(ddc_writes_to 2)" "set 10 70"
expect_input_all "two displays"
# Monitors that differ: each display's values come from its own.
ddc_monitor differing <<EOF2
description Virtual DDC Monitor
vcp 10 65 100
display 2
vcp 10 20 100
EOF2
vexo --monitor 1 --get
expect_eq "two displays: --monitor 1 --get reads the first monitor" "$(clean "$OUT" | head -n 1)" "brightness=65"
vexo --monitor 2 --get
expect_eq "two displays: --monitor 2 --get reads the second monitor" "$(clean "$OUT" | head -n 1)" "brightness=20"
ddc_answering
xorg_unplug DUMMY1  # as found
wine_sees_displays 1 || fail "Wine sees one display again"

# Bad usage: a clear message, status 2, nothing sent.
check_usage() {  # <what> <stderr regex> <args...>
  local what=$1 want=$2
  shift 2
  rm -f "$DDC_LOG"
  vexo "$@"
  expect_eq "$what: exits 2" "$STATUS" 2
  expect_match "$what: says why" "$(clean "$ERR" | head -n 1)" "$want"
  expect_eq "$what: the monitor receives nothing" "$(ddc_writes)" ""
}
check_usage "alone: --brightness 150" 'invalid value "150" for flag -brightness: a whole number from 0 to 100' \
  --brightness 150
check_usage "alone: an unknown input" 'invalid value "HDMI 9" for flag -input: not an input' \
  --brightness 40 --input "HDMI 9"
check_usage "alone: an unknown scene" 'invalid value "dusk" for flag -scene: not a scene' --scene dusk

# ---- a monitor without DDC/CI: status 1 with the error text ----------------
ddc_monitor silent <<EOF2
capabilities (vcp(10))
EOF2
rm -f "$DDC_LOG"
vexo --brightness 60
expect_eq "no DDC/CI: exits 1" "$STATUS" 1
expect_eq "no DDC/CI: the error text" "$(clean "$ERR")" "brightness: display: no DDC/CI answer"
expect_eq "no DDC/CI: nothing printed" "$(clean "$OUT")" ""
expect_eq "no DDC/CI: nothing sent" "$(ddc_writes)" ""

# ---- a monitor that answers reads but refuses writes: a refusal -------------
ddc_monitor refusing <<EOF2
vcp 10 65 100
refuse-writes
capabilities (vcp(10))
EOF2
rm -f "$DDC_LOG"
vexo --brightness 60
expect_eq "refused write: exits 1" "$STATUS" 1
expect_eq "refused write: the error text" "$(clean "$ERR")" "brightness: display: DDC write failed for VCP 10"
expect_eq "refused write: nothing printed" "$(clean "$OUT")" ""
expect_match "refused write: the monitor was asked for 60" "$(ddc_log)" '^refused-set 10 60 DISPLAY1$'
expect_eq "refused write: and took nothing" "$(ddc_writes)" ""

# ---- another program made the channel before any Vexo started --------------
# Its holder record, a window of the instance's class and the instance's
# pipe; with no lock, a lock of default security, or one made as Vexo makes
# it. It receives nothing: a start fails with a dated line saying why, and a
# command either reaches the monitor itself (no instance runs) or fails so,
# never printing the other program's answer. Only through a lock made as
# Vexo's does a start get as far as its pipe, and refuses the process there.
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
dated='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
made_lock='platform: single-instance lock Local.local\.vexo\.app\.Vexo: another program made it \(.+\)'
served='platform: hand-over to the running instance: refused the process serving its channel: it is another program \(.*platform_check\.exe\)'
ddc_answering
while IFS='|' read -r lock reached start_error command_error; do
  program_start "squat-$lock" "$check" squat-channel local.vexo.app.Vexo "$lock"
  wait_for '^squat-channel: ready$' 10 || fail "squatter, $lock: its channel is up"
  vexo --smoke 10s
  expect_eq "squatter, $lock: a start fails with 1" "$STATUS" 1
  expect_match "squatter, $lock: and says why" "$(clean "$ERR")" "${dated}${start_error}\$"
  rm -f "$DDC_LOG"
  vexo --brightness 40
  if [ "$command_error" = alone ]; then
    expect_eq "squatter, $lock: --brightness 40 runs alone and exits 0" "$STATUS" 0
    expect_eq "squatter, $lock: it prints the monitor's read-back" "$(clean "$OUT")" "brightness=40"
    expect_eq "squatter, $lock: the monitor was sent 40" "$(ddc_writes)" "set 10 40"
  else
    expect_eq "squatter, $lock: --brightness 40 fails with 1" "$STATUS" 1
    expect_match "squatter, $lock: and says why" "$(clean "$ERR")" "${dated}${command_error}\$"
    expect_eq "squatter, $lock: it prints no answer" "$(clean "$OUT")" ""
    expect_eq "squatter, $lock: the monitor receives nothing" "$(ddc_writes)" ""
  fi
  expect_eq "squatter, $lock: its pipe was reached by the starts (then refused)" \
    "$(lines | grep -c '^impostor: connected$' || true)" "$reached"
  expect_eq "squatter, $lock: it received nothing" "$(lines | grep -c '^impostor: received' || true)" 0
  stop_program
done <<EOF2
none|0|platform: instance channel ....pipe.local\.vexo\.app\.Vexo\.S-[0-9-]+\.[0-9]+: another program made it first|alone
lock|0|$made_lock|$made_lock
vexo-lock|2|$served|$served
EOF2

# ---- through a running instance with its flyout open -----------------------
ddc_answering
rm -f "$DDC_LOG"
data="$E2E_WORK/command-data"
rm -rf "$data"
mkdir -p "$data"
app_start "$data" command-first --show --smoke 120s
first=$APP_PID
if wait_flyout present; then pass "the running instance shows its flyout"; else fail "the running instance shows its flyout"; fi
# Its probe has read the monitor once it answers a --get.
vexo --get
expect_eq "instance: --get exits 0" "$STATUS" 0
expect_match "instance: --get answers from the running instance" "$(clean "$OUT")" '^brightness=65$'

rm -f "$DDC_LOG"
vexo --brightness 60
expect_eq "instance: --brightness 60 exits 0" "$STATUS" 0
expect_eq "instance: it prints the read-back" "$(clean "$OUT")" "brightness=60"
expect_eq "instance: the monitor was sent 60, once" "$(ddc_writes)" "set 10 60"
if kill -0 "$first" 2>/dev/null; then pass "instance: still runs"; else fail "instance: still runs"; fi
if settled && shot command_flyout.png; then
  pass "instance: screenshot of the settled flyout"
else
  fail "instance: screenshot of the settled flyout"
fi

rm -f "$DDC_LOG"
vexo --brightness +10
expect_eq "instance: --brightness +10 from 60 exits 0" "$STATUS" 0
expect_eq "instance: gives 70" "$(clean "$OUT")" "brightness=70"
expect_eq "instance: the monitor was sent 70" "$(ddc_writes)" "set 10 70"

vexo --get
expect_match "instance: --get reads 70 back from the running instance" "$(clean "$OUT")" '^brightness=70$'

# Two commands at once on one control: each answers its own value with
# status 0, or, when the other's came after it, "superseded" with status 1
# and the value now set; never the other's value as its own.
both=()
for v in 30 80; do
  : >"$E2E_WORK/both.$v"
  (
    set +e
    wine "$VEXO_EXE" --brightness "$v" >"$E2E_WORK/both.$v" 2>&1
    echo "status $?" >>"$E2E_WORK/both.$v"
  ) &
  both+=($!)
done
for pid in "${both[@]}"; do wait "$pid" || true; done
for v in 30 80; do
  other=$((110 - v))
  said_v=$(tr -d '\r' <"$E2E_WORK/both.$v" | sort | tr '\n' ';')
  case "$said_v" in
    "brightness=$v;status 0;" | "brightness: superseded by a later change;brightness=$other;status 1;")
      pass "at once: --brightness $v answers for itself ($said_v)" ;;
    *) fail "at once: --brightness $v answers for itself: $said_v" ;;
  esac
done

rm -f "$DDC_LOG"
vexo --brightness 150
expect_eq "instance: --brightness 150 exits 2" "$STATUS" 2
expect_eq "instance: the monitor receives nothing" "$(ddc_writes)" ""

# Several at once, applied in the order given: the +5 counts from the scene's 30.
rm -f "$DDC_LOG"
vexo --contrast 50 --scene night --volume -10 --brightness +5
expect_eq "instance: several options exit 0" "$STATUS" 0
expect_eq "instance: each value read back once" "$(clean "$OUT")" "brightness=35
contrast=50
volume=20"
# The channel promises no order among codes, and a newer brightness may
# replace the scene's while it is still queued.
expect_eq "instance: contrast and volume sent once each" "$(ddc_writes | grep -v '^set 10 ' | sort)" "set 12 50
set 62 20"
expect_match "instance: the brightness sent ends on 35, after at most the scene's 30" \
  "$(ddc_writes | grep '^set 10 ' | tr '\n' ' ')" '^(set 10 30 )?set 10 35 $'

rm -f "$DDC_LOG"
vexo --input 0x11
expect_eq "instance: --input 0x11 exits 0" "$STATUS" 0
expect_eq "instance: input switched" "$(clean "$OUT")" "input=0x11"
expect_eq "instance: the monitor was sent 0x11" "$(ddc_writes)" "set 60 17"

# Refusals only: another program cannot have the instance answer a window
# of its own, whatever it claims, nor send a message without a valid token,
# nor have a command answered over the instance's pipe.
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
rm -f "$DDC_LOG"
expect_eq "instance refuses a command whose reply window is another program's" \
  "$(wine "$check" forge local.vexo.app.Vexo mine 2>/dev/null | tr -d '\r')" "forge: refused"
expect_eq "instance refuses a command without a valid token" \
  "$(wine "$check" forge local.vexo.app.Vexo bad-token 2>/dev/null | tr -d '\r')" "forge: refused"
expect_eq "instance refuses a command over its pipe from another program" \
  "$(wine "$check" forge local.vexo.app.Vexo channel 2>/dev/null | tr -d '\r')" "forge: refused"
expect_eq "instance: none reached the monitor" "$(ddc_writes)" ""
vexo --get
expect_match "instance: still answers its own program afterwards" "$(clean "$OUT")" '^brightness=35$'

# Another program's window of the instance's class, made after the
# instance's: the command goes to the lock holder's window only, and its
# forged answer is not taken.
impostor_start || fail "the other program's window is up"
rm -f "$DDC_LOG"
vexo --brightness 40
expect_eq "impostor: --brightness 40 exits 0" "$STATUS" 0
expect_eq "impostor: the running instance answers" "$(clean "$OUT")" "brightness=40"
expect_eq "impostor: the monitor was sent 40" "$(ddc_writes)" "set 10 40"
expect_eq "impostor: the other program's window received nothing" "$(impostor_received)" 0
stop_impostor

# A sender that leaves before its answer harms nothing: the instance runs on
# and answers the next command.
expect_eq "a hand-over whose sender leaves at once is sent" \
  "$(wine "$check" forge local.vexo.app.Vexo hand-and-go 2>/dev/null | tr -d '\r')" "forge: gone"
vexo --get
expect_eq "after a sender left: --get exits 0" "$STATUS" 0
expect_match "after a sender left: the instance still answers" "$(clean "$OUT")" '^brightness=40$'
if kill -0 "$first" 2>/dev/null; then pass "after a sender left: the instance runs on"; else fail "after a sender left: the instance runs on"; fi

finish
