# The fake networked display (tests/mitv/fake_tv_server) for the scripts
# that reach it: it listens on the device's own port, one per machine, so
# tv_start first waits for that port (other scripts, other build trees).
# Source it after lib.sh; nothing starts until tv_start.

E2E_TV_SERVER="${VEXO_NATIVE_BUILD:?set VEXO_NATIVE_BUILD to the native build directory}/tests/mitv/fake_tv_server"
E2E_TV_OUT="$E2E_WORK/tv.out"
tv_pid=""

# tv_port_lock: held until the script ends.
tv_port_lock() {
  [ -n "${E2E_TV_LOCKED:-}" ] && return 0
  exec 6>/tmp/vexo-e2e-lan-port.lock
  flock 6
  E2E_TV_LOCKED=1
}
# tv_start [server options...]: the fake device in the background, until
# tv_stop (or the script's end); its output goes to $E2E_TV_OUT.
tv_start() {
  [ -x "$E2E_TV_SERVER" ] || { echo "missing $E2E_TV_SERVER" >&2; exit 1; }
  tv_port_lock
  local fifo="$E2E_WORK/tv.in"
  rm -f "$fifo" "$E2E_TV_OUT"
  mkfifo "$fifo"
  "$E2E_TV_SERVER" "$@" <"$fifo" >"$E2E_TV_OUT" 2>&1 &
  tv_pid=$!
  exec 9>"$fifo"
  rm -f "$fifo"
  on_exit tv_stop
  wait_until 10 grep -q '^ready' "$E2E_TV_OUT" || { echo "fake device did not start: $(cat "$E2E_TV_OUT")" >&2; exit 1; }
}
# tv_stop: the device ends and prints how many requests it answered.
tv_stop() {
  [ -n "$tv_pid" ] || return 0
  echo quit >&9 || true
  exec 9>&-
  wait "$tv_pid" || true
  tv_pid=""
}
# tv_requests: how many requests the stopped device answered.
tv_requests() { sed -n 's/^requests //p' "$E2E_TV_OUT"; }
tv_blocks_at_least() { [ "$(grep -c '^end' "$E2E_TV_OUT" || true)" -ge "$1" ]; }
# tv_state: the device's "state" block, asked for now (called in command
# substitutions, so it counts the blocks already written, not its calls).
tv_state() {
  local k
  k=$(($(grep -c '^end' "$E2E_TV_OUT" || true) + 1))
  echo state >&9
  wait_until 5 tv_blocks_at_least "$k" || true
  awk -v k="$k" '/^state / { i++ } i == k && !/^end/' "$E2E_TV_OUT"
}
tv_volume() { tv_state | awk '/^state / { print $3 }'; }
tv_source() { tv_state | awk '/^state / { print $5 }'; }
tv_presses() { tv_state | grep -c 'keyevent' || true; }
