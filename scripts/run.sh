#!/usr/bin/env bash
# Installs what is missing, builds vexo.exe and runs it with the given
# options: directly on Windows, otherwise under Wine. With no options it
# starts the tray application: on your X display when DISPLAY is set (the
# tray icon and the flyout show on your desktop), otherwise in a virtual
# display, where a screenshot of the opened flyout is saved and named
# (build/windows/run-flyout.png). Ctrl+C, or --smoke, ends it.
#   bash scripts/run.sh                      the tray application
#   bash scripts/run.sh --probe              the read-only report
#   bash scripts/run.sh --smoke 5s           start, then quit after 5 s
# Options of this script, not of vexo.exe:
#   --stand-in-monitor   put the test stand-in DDC/CI monitor
#                        (scripts/stand-in.monitor) behind every display
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

stand_in=false
args=()
for arg in "$@"; do
  case "$arg" in
    --stand-in-monitor) stand_in=true ;;
    *) args+=("$arg") ;;
  esac
done

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*)
    cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null
    exec ./build/windows/vexo.exe "${args[@]}" ;;
esac

bash scripts/deps.sh base windows wine
bash scripts/build.sh >/dev/null

export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix (once)..." >&2
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

# The stand-in replaces Wine's dxva2.dll in the prefix for this run only.
system_dxva2="$WINEPREFIX/drive_c/windows/system32/dxva2.dll"
wine_dxva2="$WINEPREFIX/dxva2.wine.dll"
restore_dxva2() { [ -f "$wine_dxva2" ] && cp "$wine_dxva2" "$system_dxva2"; }
if $stand_in; then
  [ -f "$wine_dxva2" ] || cp "$system_dxva2" "$wine_dxva2"
  cp "$root/build/windows/tests/dxva2/dxva2.dll" "$system_dxva2"
  trap restore_dxva2 EXIT
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxva2=n"
  # The prefix's Z: drive is the root; winepath would start Wine before
  # the display is chosen.
  export VEXO_TEST_MONITOR
  VEXO_TEST_MONITOR="Z:$(printf '%s' "$root/scripts/stand-in.monitor" | tr '/' '\\')"
fi

exe="$root/build/windows/vexo.exe"
probe=false
for arg in "${args[@]}"; do
  case "$arg" in
    -probe|--probe|-probe=true|--probe=true) probe=true ;;
  esac
done
status=0
if $probe || [ -n "${DISPLAY:-}" ]; then
  wine "$exe" "${args[@]}" || status=$?
  wineserver -w || true
  exit "$status"
fi

# No display: a virtual one, and a picture of the flyout once it is open.
bash scripts/deps.sh e2e_input
shot="$root/build/windows/run-flyout.png"
rm -f "$shot"
displayfile=$(mktemp)
Xvfb -displayfd 7 -screen 0 1920x1080x24 -nolisten tcp 7>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"
rm -f "$displayfile"
stop() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  $stand_in && restore_dxva2
  return 0
}
trap stop EXIT
wine "$exe" "${args[@]}" &
vexo=$!
(
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      sleep 2  # the panel settles its height over its first frames
      import -window "$id" "$shot" 2>/dev/null && echo "The flyout, as drawn: $shot" >&2
      exit 0
    fi
    kill -0 "$vexo" 2>/dev/null || exit 0
    sleep 0.2
  done
  echo "The flyout did not open within 20 s (it opens by itself on a first start or with --show)." >&2
) &
wait "$vexo" || status=$?
exit "$status"
