#!/usr/bin/env bash
# The tray path and its single instance: --smoke quits by itself; a second
# start exits 0 at once only when the running instance accepted its
# arguments; when the lock cannot be taken or the running instance never
# answers, the start fails with a dated line on standard error and status 1.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
lock_name='Local\local.vexo.app.Vexo'
fatal_line='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '

start=$(date +%s)
vexo --smoke 2s
took=$(( $(date +%s) - start ))
expect_eq "--smoke 2s exits 0" "$STATUS" 0
expect_match "--smoke 2s quits within a few seconds (took ${took}s)" "$took" '^([2-9]|1[0-9])$'

# First instance in the background for long enough to be found; its tray
# icon says it is ready.
wine "$VEXO_EXE" --smoke 20s >"$E2E_WORK/first.out" 2>&1 &
first=$!
stop_first() { kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; }
on_exit stop_first
wait_tray || fail "the first instance shows its tray icon"
start=$(date +%s)
vexo --show
took=$(( $(date +%s) - start ))
expect_eq "second start is accepted by the first and exits 0" "$STATUS" 0
expect_eq "second start says nothing" "$ERR" ""
expect_match "second start leaves at once (took ${took}s)" "$took" '^[0-5]$'
if kill -0 "$first" 2>/dev/null; then pass "first instance still runs"; else fail "first instance ended"; fi
set +e
wait "$first"
first_status=$?
set -e
expect_eq "first instance ends by its smoke timer with 0" "$first_status" 0

# squat <event|mutex|vexo-mutex>: another program holds the lock's name.
squat() {
  wine "$check" squat "$1" "$lock_name" >"$E2E_WORK/squat.out" 2>&1 &
  squatter=$!
  for _ in $(seq 100); do grep -q squatting "$E2E_WORK/squat.out" 2>/dev/null && break; sleep 0.1; done
}
stop_squatter() {
  if [ -n "${squatter:-}" ]; then
    kill "$squatter" 2>/dev/null || true
    wait "$squatter" 2>/dev/null || true
  fi
  squatter=
}
on_exit stop_squatter

# An event of that name: CreateMutexW fails (ERROR_INVALID_HANDLE).
squat event
vexo --smoke 2s
stop_squatter
expect_eq "a lock that cannot be created fails the start with 1" "$STATUS" 1
expect_match "and says what failed" "$(tr -d '\r' <<<"$ERR")" \
  "${fatal_line}platform: single-instance lock Local.local\.vexo\.app\.Vexo: .+\$"

# A mutex of that name made with default security: not a Vexo's lock.
squat mutex
vexo --show
stop_squatter
expect_eq "a lock another program made fails the start with 1" "$STATUS" 1
expect_match "and says so" "$(tr -d '\r' <<<"$ERR")" \
  "${fatal_line}platform: single-instance lock Local.local\.vexo\.app\.Vexo: another program made it \(.+\)\$"

# A mutex made as Vexo makes it but no channel to hand over on.
squat vexo-mutex
vexo --show
stop_squatter
expect_eq "a hand-over with no one to receive it fails with 1" "$STATUS" 1
expect_match "and says so" "$(tr -d '\r' <<<"$ERR")" \
  "${fatal_line}platform: hand-over to the running instance: its channel was not found\$"

finish
