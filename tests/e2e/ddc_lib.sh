# The stand-in DDC/CI monitor: our dxva2.dll (tests/win32/fake_dxva2) in the
# private prefix's system directory, answering from a monitor description
# and logging what it is sent. Source it after lib.sh; ddc_install (after
# e2e_prefix) puts it in place.

DDC_STAND_IN="$VEXO_WINDOWS_BUILD/tests/dxva2/dxva2.dll"
[ -f "$DDC_STAND_IN" ] || { echo "missing $DDC_STAND_IN" >&2; exit 1; }
DDC_LOG="$E2E_WORK/dxva2-loads.txt"

# ddc_install: the stand-in instead of Wine's own, for this prefix only (the
# link to the template's copy goes first), and Wine told to load it.
ddc_install() {
  : "${WINEPREFIX:?call e2e_prefix first}"
  local dll="$WINEPREFIX/drive_c/windows/system32/dxva2.dll"
  rm -f "$dll"
  cp "$DDC_STAND_IN" "$dll"
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxva2=n"
}
# ddc_remove: no dxva2.dll at all, as on a system without one.
ddc_remove() { rm -f "$WINEPREFIX/drive_c/windows/system32/dxva2.dll"; }

# ddc_monitor <name>: reads a monitor description from standard input and
# points VEXO_TEST_MONITOR at it; whatever stand-in loads logs to $DDC_LOG.
# Every display gets a monitor of its own from it ("display <n>" starts
# lines for display n only).
ddc_monitor() {
  cat >"$E2E_WORK/$1.monitor"
  export VEXO_TEST_MONITOR VEXO_TEST_MONITOR_LOG
  VEXO_TEST_MONITOR=$(win_path "$E2E_WORK/$1.monitor")
  VEXO_TEST_MONITOR_LOG=$(win_path "$DDC_LOG")
}
# ddc_log [after]: the stand-in's log without carriage returns (after its
# first <after> lines, when told).
ddc_log() { { tr -d '\r' 2>/dev/null <"$DDC_LOG" || true; } | tail -n +$((${1:-0} + 1)); }
# ddc_writes: what the stand-in was sent, one "set <code> <value>" a line,
# whichever display's monitor it reached.
ddc_writes() { ddc_log | awk '$1 == "set" { print $1, $2, $3 }'; }
# ddc_writes_to <n>: the same, of the monitor behind display n (\\.\DISPLAY<n>) only.
ddc_writes_to() { ddc_log | awk -v d="DISPLAY$1" '$1 == "set" && $4 == d { print $1, $2, $3 }'; }

# A monitor described with "asleep $(win_path "$DDC_ASLEEP")" answers no
# DDC/CI between ddc_sleep and ddc_wake, in every process at once.
DDC_ASLEEP="$E2E_WORK/monitor-asleep"
ddc_sleep() { : >"$DDC_ASLEEP"; }
ddc_wake() { rm -f "$DDC_ASLEEP"; }

# expect_input_all <what>: `--monitor all --input 0x11` with two displays
# whose monitors offer input 0x11: each monitor's switch is its own, so both
# answer with status 0, a line each, and each monitor was sent 0x11.
expect_input_all() {
  rm -f "$DDC_LOG"
  vexo --monitor all --input 0x11
  expect_eq "$1: --monitor all --input 0x11 exits 0" "$STATUS" 0
  expect_eq "$1: each monitor answers its own switch" "$(clean "$OUT")" "1.input=0x11
2.input=0x11"
  expect_eq "$1: no switch reports another's" "$(clean "$ERR")" ""
  expect_eq "$1: the first monitor was sent 0x11" "$(ddc_writes_to 1)" "set 60 17"
  expect_eq "$1: the second monitor was sent 0x11" "$(ddc_writes_to 2)" "set 60 17"
}

# The DDC/CI lines of every monitor block: what follows its "Connection:"
# line (and the mode and backlight lines, when there are) up to the block's end.
ddc_blocks() { awk '/^Connection: /{on=1; next} /^$/{on=0} on && !/^Mode: / && !/^Backlight: /' <<<"$OUT"; }

# ddc_stand_in: the stand-in installed and answering as the usual monitor of
# the tray tests: brightness 60, contrast 50 and volume 30, of 100 each.
ddc_stand_in() {
  ddc_install
  ddc_monitor app <<'EOM'
description Vexo Stand-in Monitor
vcp 10 60 100
vcp 12 50 100
vcp 62 30 100
capabilities (prot(monitor)type(LCD)model(Stand-in)cmds(01 02 03 07 0C F3)vcp(02 10 12 62)mccs_ver(2.2))
EOM
}
