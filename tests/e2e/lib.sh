# Shared by the end-to-end scripts: a Wine prefix, a virtual X display and
# small assertions. Source it; it sets VEXO_EXE and the helpers below.
#
# Environment: VEXO_WINDOWS_BUILD (the Windows build dir, required),
# E2E_WORK (scratch dir), WINEPREFIX (reused when set), DISPLAY (an X
# display to use; one is started with Xvfb when unset), E2E_XSERVER (set
# to "xorg-dummy" before sourcing for a real X server, see below).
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

# Wine's processes end before their X display does, so the next test never
# meets a wineserver still bound to a display that has gone.
e2e_stop_wine() {
  wineserver -k 2>/dev/null || true
  # The kill is asynchronous: the next test's first Wine call must not meet
  # the server on its way out.
  timeout 20 wineserver -w 2>/dev/null || true
}
e2e_stop_xvfb() {
  e2e_stop_wine
  [ -n "${E2E_XVFB_PID:-}" ] && kill "$E2E_XVFB_PID" 2>/dev/null
}
e2e_stop_xorg() {
  e2e_stop_wine
  [ -n "${E2E_XORG_PID:-}" ] && kill "$E2E_XORG_PID" 2>/dev/null && wait "$E2E_XORG_PID" 2>/dev/null
  return 0
}

# E2E_XSERVER=xorg-dummy: Xorg with the dummy video driver and
# tests/e2e/xorg-dummy.conf instead of Xvfb, for what Xvfb cannot do:
#  - gamma ramps: Wine's Get/SetDeviceGammaRamp reach the X server's
#    XF86VidMode ramp, one for the whole X screen (all outputs), which
#    xorg_ramp reads from outside (xrandr --verbose shows the RandR CRTC
#    gamma instead, which Wine leaves alone);
#  - real mode lists: 2560x1440, 1920x1080 (60, 75, 50 Hz) and 1280x720
#    (60, 75 Hz) from the config, beside the driver's built-in VESA modes;
#  - outputs DUMMY0..DUMMY15, of which DUMMY0 is on at 1920x1080 60 Hz:
#    xorg_plug / xorg_unplug turn another one on and off, as a monitor
#    plugged in and out.
# Needs root (Xorg on no terminal); the server's log goes to
# $E2E_XORG_LOG. An outside DISPLAY is not used: the test needs this one.
if [ "${E2E_XSERVER:-}" = "xorg-dummy" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "Xorg dummy tests run as root" >&2; exit 1; }
  command -v Xorg >/dev/null || { echo "missing Xorg: bash scripts/deps.sh xorg" >&2; exit 1; }
  E2E_XORG_LOG="$E2E_WORK/xorg.$(basename "$0" .sh).log"
  Xorg -config "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xorg-dummy.conf" -noreset -nolisten tcp \
    -novtswitch -sharevts -logfile "$E2E_XORG_LOG" -displayfd 7 \
    7>"$E2E_WORK/display.$$" >/dev/null 2>&1 &
  E2E_XORG_PID=$!
  e2e_cleanup_fns+=(e2e_stop_xorg)
  for _ in $(seq 100); do [ -s "$E2E_WORK/display.$$" ] && break; sleep 0.1; done
  [ -s "$E2E_WORK/display.$$" ] || { echo "Xorg did not start; see $E2E_XORG_LOG" >&2; exit 1; }
  export DISPLAY=":$(cat "$E2E_WORK/display.$$")"
  rm -f "$E2E_WORK/display.$$"
  # The dummy driver starts at the highest rate; tests start from 60 Hz.
  xrandr --output DUMMY0 --mode 1920x1080 --rate 60
  # A dummy output reports itself connected only from its first use on, and
  # Wine misses the first plug of one: use the spare ones once, off again.
  for e2e_output in DUMMY1 DUMMY2; do
    xrandr --addmode "$e2e_output" 1920x1080
    xrandr --output "$e2e_output" --mode 1920x1080 --rate 60 --right-of DUMMY0
    xrandr --output "$e2e_output" --off
  done
elif [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$E2E_WORK/display.$$" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  for _ in $(seq 50); do [ -s "$E2E_WORK/display.$$" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$E2E_WORK/display.$$")"
  rm -f "$E2E_WORK/display.$$"
  e2e_cleanup_fns+=(e2e_stop_xvfb)
fi

# xorg_plug <output> [mode] [rate]: turns the dummy output on right of the
# others, as a monitor plugged in (default 1920x1080 at 60 Hz).
xorg_plug() {
  local mode="${2:-1920x1080}" rate="${3:-60}" right
  # The active output that ends furthest right ("NAME connected [primary] WxH+X+Y").
  right=$(xrandr | sed -nE 's/^([^ ]+) connected (primary )?([0-9]+)x[0-9]+\+([0-9]+)\+.*/\1 \3 \4/p' |
    awk -v self="$1" '$1 != self { print $2 + $3, $1 }' | sort -n | tail -1 | cut -d' ' -f2)
  xrandr --addmode "$1" "$mode" 2>/dev/null || true  # already there after a first use
  xrandr --output "$1" --mode "$mode" --rate "$rate" ${right:+--right-of "$right"}
}
# wine_session: keeps one Wine program running until the test ends. Wine's
# desktop follows RandR changes only while its session runs, and a new
# session takes the displays as the last one left them; call this before
# xorg_plug/xorg_unplug, and leave the outputs as they were found.
wine_session() {
  [ -n "${E2E_WINE_SESSION:-}" ] && return 0
  local fifo="$E2E_WORK/session.$$"
  rm -f "$fifo"
  mkfifo "$fifo"
  # Waits for a line that never comes; the writer end closes with the script.
  wine cmd /c "set /p line=" <"$fifo" >/dev/null 2>&1 &
  exec 8>"$fifo"
  rm -f "$fifo"
  E2E_WINE_SESSION=$!
  # Reading the displays brings up the desktop that hears of changes.
  wine "$VEXO_EXE" --probe >/dev/null 2>&1 || true
}
# xorg_unplug <output>: turns it off, as the monitor unplugged.
xorg_unplug() { xrandr --output "$1" --off; }
# xorg_ramp [--all]: "r=<red> g=<green> b=<blue>", the top entry of each
# channel of the X screen's gamma ramp (65535 each when undimmed); with
# --all every entry, one line each.
# lan_port_lock: the fake networked display listens on the device's own
# port, which is one per machine: tests of other build trees (or another
# run) wait for it here. Held until the script exits.
lan_port_lock() {
  exec 7>/tmp/vexo-e2e-lan-port.lock
  flock 7
}

xorg_ramp() {
  local tool="${VEXO_NATIVE_BUILD:?set VEXO_NATIVE_BUILD to the native build directory}/tests/e2e/xramp"
  [ -x "$tool" ] || { echo "missing $tool (needs libxxf86vm-dev: bash scripts/deps.sh xorg)" >&2; return 1; }
  "$tool" "$@"
}
# xorg_ramp_digest: a digest of every entry of the X screen's ramp, for
# checking that a ramp came back exactly.
xorg_ramp_digest() {
  local all
  all=$(xorg_ramp --all) || return 1
  sha256sum <<<"$all" | cut -d' ' -f1
}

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
