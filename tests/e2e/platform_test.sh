#!/usr/bin/env bash
# The Win32 application object under a real loop: hand-over of a second
# start's arguments and working directory, and main-thread dispatch.
source "$(dirname "$0")/lib.sh"
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"

wine "$check" serve >"$E2E_WORK/serve.out" 2>&1 &
server=$!
stop_server() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
e2e_cleanup_fns+=(stop_server)
for _ in $(seq 100); do grep -q ready "$E2E_WORK/serve.out" 2>/dev/null && break; sleep 0.1; done

set +e
hand_out=$(cd "$E2E_WORK" && wine "$check" hand --show "two words" 2>&1 | tr -d '\r')
hand_status=$?
timeout 20 tail --pid="$server" -f /dev/null
wait "$server"
serve_status=$?
set -e
expect_eq "second start is refused the lock" "$hand_out" "lock: held elsewhere"
expect_eq "second start exits 0" "$hand_status" 0
expect_eq "first instance quits after the hand-over" "$serve_status" 0
expect_match "arguments and working directory arrive" "$(tr -d '\r' <"$E2E_WORK/serve.out")" \
  'second-instance: --show two words \| [A-Z]:\\.*'

out=$(wine "$check" dispatch 2>&1 | tr -d '\r')
expect_eq "every call runs on the main thread" "$(grep -c 'not run on the main thread' <<<"$out" || true)" 0
expect_match "all dispatched calls ran" "$out" 'dispatch: 1600 of 1600 ran'
expect_match "after quit the loop refuses work from other threads" "$out" 'after quit: main=ran other=refused'

finish
