#!/usr/bin/env bash
# The tray path: --smoke quits by itself; a second start hands over to the
# running instance and exits 0 at once.
source "$(dirname "$0")/lib.sh"

start=$(date +%s)
vexo --smoke 2s
took=$(( $(date +%s) - start ))
expect_eq "--smoke 2s exits 0" "$STATUS" 0
expect_match "--smoke 2s quits within a few seconds (took ${took}s)" "$took" '^([2-9]|1[0-9])$'

# First instance in the background for long enough to be found.
wine "$VEXO_EXE" --smoke 20s >"$E2E_WORK/first.out" 2>&1 &
first=$!
stop_first() { kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; }
e2e_cleanup_fns+=(stop_first)
sleep 3
start=$(date +%s)
vexo --show
took=$(( $(date +%s) - start ))
expect_eq "second start exits 0" "$STATUS" 0
expect_match "second start leaves at once (took ${took}s)" "$took" '^[0-5]$'
if kill -0 "$first" 2>/dev/null; then pass "first instance still runs"; else fail "first instance ended"; fi
set +e
wait "$first"
first_status=$?
set -e
expect_eq "first instance ends by its smoke timer with 0" "$first_status" 0

finish
