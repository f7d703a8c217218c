#!/usr/bin/env bash
# The Win32 application object under a real loop: hand-over of a second
# start's arguments and working directory, and main-thread dispatch (waiting
# and posted).
source "$(dirname "$0")/lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"

wine "$check" serve >"$E2E_WORK/serve.out" 2>&1 &
server=$!
stop_server() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
on_exit stop_server
for _ in $(seq 100); do grep -q ready "$E2E_WORK/serve.out" 2>/dev/null && break; sleep 0.1; done

set +e
hand_out=$(cd "$E2E_WORK" && wine "$check" hand --show "two words" 2>&1 | tr -d '\r')
hand_status=$?
timeout 20 tail --pid="$server" -f /dev/null
wait "$server"
serve_status=$?
set -e
expect_eq "second start hands over to the first" "$hand_out" "lock: handed over"
expect_eq "second start exits 0" "$hand_status" 0
expect_eq "first instance quits after the hand-over" "$serve_status" 0
expect_match "arguments and working directory arrive" "$(tr -d '\r' <"$E2E_WORK/serve.out")" \
  'second-instance: --show two words \| [A-Z]:\\.*'

# A first instance with no second-instance handler refuses the arguments;
# the second start says so instead of passing it off as a hand-over.
wine "$check" serve-deaf >"$E2E_WORK/deaf.out" 2>&1 &
deaf=$!
stop_deaf() { kill "$deaf" 2>/dev/null || true; wait "$deaf" 2>/dev/null || true; }
on_exit stop_deaf
for _ in $(seq 100); do grep -q ready "$E2E_WORK/deaf.out" 2>/dev/null && break; sleep 0.1; done
set +e
hand_out=$(wine "$check" hand --show 2>&1 | tr -d '\r')
hand_status=$?
set -e
stop_deaf
expect_eq "a refused hand-over is reported" "$hand_out" \
  "lock: platform: hand-over to the running instance: it did not accept the arguments"
expect_eq "a refused hand-over exits 1" "$hand_status" 1

out=$(wine "$check" dispatch 2>&1 | tr -d '\r')
expect_eq "every call runs on the main thread" "$(grep -c 'not run on the main thread' <<<"$out" || true)" 0
expect_match "all dispatched calls ran" "$out" 'dispatch: 1600 of 1600 ran'
expect_match "after quit the loop refuses work from other threads" "$out" 'after quit: main=ran other=refused'

# Posts: every one runs on the main thread, each thread's in order (also
# with its waiting calls), a main-thread post never inside its caller, and
# once the loop quits a post is dropped.
out=$(wine "$check" post 2>&1 | tr -d '\r')
expect_match "every post ran on the main thread, in order" "$out" \
  'post: 1600 of 1600 ran, 0 off the main thread, 0 out of order'
expect_eq "no post refused while the loop ran" "$(grep -c 'refused while running' <<<"$out" || true)" 0
expect_match "a main-thread post runs after its caller" "$out" 'post on the main thread: ran later'
expect_match "a post after quit is dropped" "$out" 'after quit: in loop=dropped main=dropped other=dropped ran=no'

# The main thread's wake: a re-arming replaces the time and it never comes
# early; it comes for no delay too, once per arming, and not once disarmed.
out=$(wine "$check" wake 2>&1 | tr -d '\r')
expect_match "the wake goes off once per arming, on time, on the main thread" "$out" \
  'wake: re-armed fired=1 early=no main=yes at once=yes later=0'

finish
