# Shared by the end-to-end scripts: a Wine prefix, a virtual X display and
# small assertions. Source it; it sets VEXO_EXE and the helpers below.
#
# Environment: VEXO_WINDOWS_BUILD (the Windows build dir, required),
# E2E_WORK (scratch dir), WINEPREFIX (reused when set), DISPLAY (an X
# display to use; one is started with Xvfb when unset).
set -euo pipefail

: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
VEXO_EXE="$VEXO_WINDOWS_BUILD/vexo.exe"
[ -f "$VEXO_EXE" ] || { echo "missing $VEXO_EXE" >&2; exit 1; }
E2E_WORK="${E2E_WORK:-$VEXO_WINDOWS_BUILD/e2e-work}"
mkdir -p "$E2E_WORK"
export WINEPREFIX="${WINEPREFIX:-$VEXO_WINDOWS_BUILD/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko download prompts in a headless prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

e2e_cleanup_fns=()
e2e_cleanup() {
  local fn
  for fn in "${e2e_cleanup_fns[@]}"; do "$fn" || true; done
}
trap e2e_cleanup EXIT

# The prefix is created once (slow) and then shared by every test.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  ( exec 9>"$WINEPREFIX.lock"; flock 9; [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 ) || true
  wineserver -w || true
fi

e2e_stop_xvfb() { [ -n "${E2E_XVFB_PID:-}" ] && kill "$E2E_XVFB_PID" 2>/dev/null; }
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$E2E_WORK/display.$$" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  for _ in $(seq 50); do [ -s "$E2E_WORK/display.$$" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$E2E_WORK/display.$$")"
  rm -f "$E2E_WORK/display.$$"
  e2e_cleanup_fns+=(e2e_stop_xvfb)
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# expect_eq <what> <got> <want>
expect_eq() {
  if [ "$2" == "$3" ]; then pass "$1"; else
    fail "$1"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") >&2 || true
  fi
}
# expect_match <what> <text> <extended regex>
expect_match() {
  if printf '%s' "$2" | grep -Eq -- "$3"; then pass "$1"; else fail "$1: '$2' does not match /$3/"; fi
}

# vexo <args...>: runs vexo.exe; sets OUT, ERR and STATUS.
vexo() {
  local o="$E2E_WORK/out.$$" e="$E2E_WORK/err.$$"
  set +e
  wine "$VEXO_EXE" "$@" >"$o" 2>"$e"
  STATUS=$?
  set -e
  OUT=$(cat "$o")
  ERR=$(cat "$e")
  rm -f "$o" "$e"
}

# Reads a value under the current user's Run key ("" when absent).
run_key_value() {
  { wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v "$1" 2>/dev/null || true; } |
    tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
