#!/usr/bin/env bash
# vexo.exe takes dxva2.dll from the system directory only: a copy of the
# stand-in placed beside the executable is never loaded, whether the system
# directory holds Wine's own dxva2 or none at all. load_library.exe is the
# control: a default search from the same folder does pick the copy up.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start

ddc_monitor beside <<EOF2
vcp 10 65 100
vcp 12 70 100
capabilities (vcp(10 12))
EOF2

beside="$E2E_WORK/beside"
rm -rf "$beside"
mkdir -p "$beside"
cp "$VEXO_EXE" "$VEXO_WINDOWS_BUILD/tests/load_library.exe" "$DDC_STAND_IN" "$beside/"
# Native first, so a copy that is found at all would win over Wine's builtin.
overrides="$WINEDLLOVERRIDES;dxva2=n,b"

run_beside() {  # <what>
  rm -f "$DDC_LOG"
  local o="$E2E_WORK/beside.out"
  set +e
  (cd "$beside" && WINEDLLOVERRIDES="$overrides" wine ./vexo.exe --probe >"$o" 2>/dev/null)
  STATUS=$?
  set -e
  OUT=$(tr -d '\r' <"$o")
  expect_eq "$1: probe exits 0" "$STATUS" 0
  expect_eq "$1: the copy beside vexo.exe is not loaded" "$(cat "$DDC_LOG" 2>/dev/null || true)" ""
  expect_eq "$1: no VCP lines" "$(grep -c '^VCP ' <<<"$OUT" || true)" 0
  expect_match "$1: DDC/CI reported unavailable" "$(ddc_blocks | head -n 1)" '^DDC/CI unavailable: display: .+'
}

# The private prefix starts with Wine's own dxva2.dll.
control=$(cd "$beside" && WINEDLLOVERRIDES="$overrides" wine ./load_library.exe dxva2.dll 2>/dev/null | tr -d '\r')
expect_match "control: a default search takes the copy beside the program" "$control" '^loaded .*\\beside\\dxva2\.dll$'

run_beside "Wine's own dxva2 in the system directory"
expect_match "Wine's own dxva2 gives no DDC/CI" "$(ddc_blocks | head -n 1)" \
  '^DDC/CI unavailable: display: (no DDC/CI answer|no physical monitor)$'

ddc_remove
run_beside "no dxva2 in the system directory"

finish
