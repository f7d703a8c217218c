# Shared by the end-to-end scripts: a private Wine prefix, a real X server
# (Xorg with the dummy video driver), the X screen's outputs and gamma ramp,
# screenshots' pixels and small assertions. Sourcing it only defines; `e2e_start` makes the
# prefix and starts the server (or `e2e_prefix` alone, for a script that
# needs no display).
#
# Environment: VEXO_WINDOWS_BUILD (the Windows build dir, required),
# VEXO_NATIVE_BUILD (the native build dir, for xramp and the fake device),
# E2E_WORK (the scratch dir; each script works in a folder of its own in it).
set -euo pipefail

: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
VEXO_EXE="$VEXO_WINDOWS_BUILD/vexo.exe"
[ -f "$VEXO_EXE" ] || { echo "missing $VEXO_EXE" >&2; exit 1; }
E2E_NAME="${E2E_NAME:-$(basename "$0" .sh)}"
# Every script has its own folder: scripts run side by side. It starts
# empty: a file a check polls must not still hold the last run's lines.
E2E_WORK="${E2E_WORK:-$VEXO_WINDOWS_BUILD/e2e-work}/$E2E_NAME"
rm -rf "$E2E_WORK"
mkdir -p "$E2E_WORK"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko download prompts in a headless prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
E2E_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# ---- clean-up ----------------------------------------------------------------
# on_exit <fn>: runs fn when the script ends, before what was registered
# earlier (the X server goes last, after everything that uses it).
e2e_cleanup_fns=()
on_exit() { e2e_cleanup_fns=("$1" "${e2e_cleanup_fns[@]}"); }
e2e_cleanup() {
  local fn
  for fn in "${e2e_cleanup_fns[@]}"; do "$fn" || true; done
}
trap e2e_cleanup EXIT
# A command failing where the script does not check it ends the script (set
# -e) without a word: say which one, so a stop shows in the test's output.
# Only while errexit is on, i.e. when the shell is about to leave.
set -E
trap 'e2e_status=$?; [[ $- == *e* ]] && echo "FAIL: stopped at ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (status $e2e_status)" >&2' ERR

# ---- waiting -----------------------------------------------------------------
# wait_until <seconds> <command...>: until the command succeeds, trying
# every tenth of a second; fails once that much time has passed.
wait_until() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  while true; do
    "$@" && return 0
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# ---- background processes ----------------------------------------------------
# stop_pid <pid>: ends a background process of the script's and reaps it
# (nothing when it has ended).
stop_pid() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
# pid_ended <pid>: the process has ended.
pid_ended() { ! kill -0 "$1" 2>/dev/null; }
# pid_wait <pid> <seconds>: until the process ends; sets PID_STATUS (the
# kill's when it had to be killed after that long).
pid_wait() {
  wait_until "$2" pid_ended "$1" || kill "$1" 2>/dev/null || true
  set +e
  wait "$1"
  PID_STATUS=$?
  set -e
}

# ---- the Wine prefix -----------------------------------------------------------
# One template per Windows build, made once (slow) by whichever script comes
# first; each script then works in a private copy whose program files are
# hard links to the template's (Wine only reads them; a replaced one is
# removed first, which leaves the template's alone) and whose registry and
# other files are its own. A private prefix has its own wineserver, so
# scripts never share a registry, a lock name or a window list.
E2E_TEMPLATE="$VEXO_WINDOWS_BUILD/wine-template"
e2e_template() {
  [ -f "$E2E_TEMPLATE/system.reg" ] && return 0
  (
    exec 9>"$E2E_TEMPLATE.lock"
    flock 9
    if [ ! -f "$E2E_TEMPLATE/system.reg" ]; then
      rm -rf "$E2E_TEMPLATE"
      WINEPREFIX="$E2E_TEMPLATE" wineboot -i >/dev/null 2>&1 || true
      WINEPREFIX="$E2E_TEMPLATE" wineserver -w || true
    fi
  )
  [ -f "$E2E_TEMPLATE/system.reg" ] || { echo "wineboot made no prefix in $E2E_TEMPLATE" >&2; exit 1; }
}
e2e_prefix() {
  e2e_template
  export WINEPREFIX="$E2E_WORK/prefix"
  rm -rf "$WINEPREFIX"
  cp -a --link "$E2E_TEMPLATE" "$WINEPREFIX"
  local f
  while IFS= read -r -d '' f; do
    cp -a "$f" "$f.own" && mv -f "$f.own" "$f"
  done < <(find "$WINEPREFIX" -type f ! -regex '.*\.\(dll\|exe\|nls\|sys\|drv\|ocx\|cpl\|acm\|tlb\|ds\|com\)' -print0)
  on_exit e2e_stop_wine
}
# win_path <path>: its Windows form in the prefix, whose Z: drive is the
# root; worked out here rather than by winepath, which starts a Wine process
# for every path.
win_path() {
  local p
  p=$(realpath -m -- "$1")
  printf 'Z:%s\n' "${p//\//\\}"
}
# Wine's processes end before their X display does, so no wineserver stays
# bound to a display that has gone.
e2e_stop_wine() {
  wineserver -k 2>/dev/null || true
  # The kill is asynchronous: wait for the server to be gone.
  timeout 20 wineserver -w 2>/dev/null || true
}

# ---- the X server ------------------------------------------------------------
# e2e_xorg: Xorg with the dummy video driver and tests/e2e/xorg-dummy.conf,
# which Wine treats as real hardware:
#  - gamma ramps: Wine's Get/SetDeviceGammaRamp reach the X server's
#    XF86VidMode ramp, one for the whole X screen (all outputs), which
#    xorg_ramp reads from outside (xrandr --verbose shows the RandR CRTC
#    gamma instead, which Wine leaves alone);
#  - real mode lists: 2560x1440, 1920x1080 (60, 75, 50 Hz) and 1280x720
#    (60, 75 Hz) from the config, beside the driver's built-in VESA modes;
#  - outputs DUMMY0..DUMMY15, of which DUMMY0 is on at 1920x1080 60 Hz:
#    xorg_plug / xorg_unplug turn another one on and off, as a monitor
#    plugged in and out;
#  - a system tray: Wine's own "Wine System Tray" window.
# Needs root (Xorg on no terminal); the server's log goes to $E2E_XORG_LOG.
# An outside DISPLAY is not used: the script needs this one. Each script
# has its own server, on the first free display number.
e2e_xorg() {
  [ "$(id -u)" -eq 0 ] || { echo "Xorg dummy tests run as root" >&2; exit 1; }
  command -v Xorg >/dev/null || { echo "missing Xorg: bash scripts/deps.sh xorg" >&2; exit 1; }
  E2E_XORG_LOG="$E2E_WORK/xorg.log"
  local fd="$E2E_WORK/display.$$"
  rm -f "$fd"
  Xorg -config "$E2E_LIB/xorg-dummy.conf" -noreset -nolisten tcp \
    -novtswitch -sharevts -logfile "$E2E_XORG_LOG" -displayfd 7 7>"$fd" >/dev/null 2>&1 &
  E2E_XORG_PID=$!
  on_exit e2e_stop_xorg
  wait_until 20 test -s "$fd" || { echo "Xorg did not start; see $E2E_XORG_LOG" >&2; exit 1; }
  export DISPLAY=":$(cat "$fd")"
  rm -f "$fd"
  # The dummy driver starts at the highest rate; tests start from 60 Hz.
  xrandr --output DUMMY0 --mode 1920x1080 --rate 60
  # A dummy output reports itself connected only from its first use on, and
  # Wine misses the first plug of one: use the spare ones once, off again.
  local output
  for output in DUMMY1 DUMMY2; do
    xrandr --addmode "$output" 1920x1080
    xrandr --output "$output" --mode 1920x1080 --rate 60 --right-of DUMMY0
    xrandr --output "$output" --off
  done
}
e2e_stop_xorg() {
  e2e_stop_wine
  [ -n "${E2E_XORG_PID:-}" ] && kill "$E2E_XORG_PID" 2>/dev/null && wait "$E2E_XORG_PID" 2>/dev/null
  return 0
}
# e2e_start: the private prefix and the X server, for most scripts.
e2e_start() {
  e2e_prefix
  e2e_xorg
}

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
# xorg_unplug <output>: turns it off, as the monitor unplugged.
xorg_unplug() { xrandr --output "$1" --off; }
# wine_session: keeps one Wine program running until the script ends. Wine's
# desktop follows RandR changes only while its session runs, and a new
# session takes the displays as the last one left them; call this before
# xorg_plug/xorg_unplug.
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
# wine_displays: how many displays Wine sees now.
wine_displays() {
  wine "$VEXO_WINDOWS_BUILD/tests/display_check.exe" modes 2>/dev/null | tr -d '\r' | sed -n 's/^displays: //p'
}
# wine_sees_displays <n>: until Wine's desktop has heard of an output change
# and sees n displays (for 10 s).
wine_displays_are() { [ "$(wine_displays)" = "$1" ]; }
wine_sees_displays() { wait_until 10 wine_displays_are "$1"; }

# set_dpi <dpi>: Wine's LogPixels, which programs started from now on take;
# restore_dpi puts back what the first set_dpi found, by itself when the
# script ends, before the X server stops (a Wine program started after it
# would leave a wineserver behind on a display that is gone).
E2E_DPI_KEY='HKCU\Control Panel\Desktop'
set_dpi() {
  if [ -z "${e2e_dpi_found+set}" ]; then
    e2e_dpi_found=$({ wine reg query "$E2E_DPI_KEY" /v LogPixels 2>/dev/null || true; } | tr -d '\r' |
      awk '$1 == "LogPixels" { print $3 }')
    on_exit restore_dpi
  fi
  e2e_dpi_changed=yes
  wine reg add "$E2E_DPI_KEY" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
restore_dpi() {
  [ -n "${e2e_dpi_changed:-}" ] || return 0
  e2e_dpi_changed=
  if [ -n "$e2e_dpi_found" ]; then
    wine reg add "$E2E_DPI_KEY" /v LogPixels /t REG_DWORD /d "$((e2e_dpi_found))" /f >/dev/null 2>&1
  else
    wine reg delete "$E2E_DPI_KEY" /v LogPixels /f >/dev/null 2>&1 || true
  fi
}

# xorg_ramp [--all]: "r=<red> g=<green> b=<blue>", the top entry of each
# channel of the X screen's gamma ramp (65535 each when undimmed); with
# --all every entry, one line each.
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

# ---- screenshots -------------------------------------------------------------
# pixel <image> <x> <y>: "r g b" of that pixel, 0 to 255 each (ImageMagick,
# which app_lib.sh checks for).
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
# is_desktop <r g b>: the colour is the desktop's, once a script has made the
# root window magenta (xsetroot -solid '#ff00ff'), and no window's.
is_desktop() {
  local r g b
  read -r r g b <<<"$1" && [ "$r" -ge 200 ] && [ "$g" -le 60 ] && [ "$b" -ge 200 ]
}

# ---- checks ------------------------------------------------------------------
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
# (Not `printf | grep -q`: grep -q leaves at the first match, and under
# pipefail the writer's broken pipe would turn a match into a failure.)
expect_match() {
  if grep -Eq -- "$3" <<<"$2"; then pass "$1"; else fail "$1: '$2' does not match /$3/"; fi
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
# clean <text>: the text without Wine's carriage returns (OUT and ERR have them).
clean() { tr -d '\r' <<<"$1"; }

# ---- a test program in the background ----------------------------------------
# program_start <name> <program.exe> [args...]: the Windows program under
# Wine in the background, its output in $E2E_WORK/<name>.out and .err; sets
# PROGRAM_PID and PROGRAM_OUT, which the helpers below read: they follow the
# latest program started.
program_start() {
  local name="$1"
  shift
  PROGRAM_OUT="$E2E_WORK/$name.out"
  # Emptied first: the background job's redirection may come after the
  # first look at the file, which must not find a run before's lines.
  : >"$PROGRAM_OUT"
  : >"$E2E_WORK/$name.err"
  wine "$@" >"$PROGRAM_OUT" 2>"$E2E_WORK/$name.err" &
  PROGRAM_PID=$!
  [ -n "${e2e_program_stops:-}" ] || on_exit stop_program
  e2e_program_stops=yes
}
# stop_program: ends it; program_start has it run at the script's end too.
stop_program() { stop_pid "$PROGRAM_PID"; }
# program_wait <seconds>: until the program ends; sets PROGRAM_STATUS (see pid_wait).
program_wait() {
  pid_wait "$PROGRAM_PID" "$1"
  PROGRAM_STATUS=$PID_STATUS
}
# lines: the program's output so far, without carriage returns.
lines() { tr -d '\r' <"$PROGRAM_OUT"; }
# said <extended regex>: a line of it matches (all of it read: no broken
# pipe under pipefail).
said() { lines | grep -E -- "$1" >/dev/null; }
# wait_for <extended regex> [seconds]: until a line of it matches (30 s
# unless told).
wait_for() { wait_until "${2:-30}" said "$1"; }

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
