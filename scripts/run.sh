#!/usr/bin/env bash
# Installs what is missing, builds vexo.exe and runs it with the given
# options: directly on Windows, otherwise under Wine inside a virtual X
# display (the report, --probe, needs no display at all).
#   bash scripts/run.sh --probe
#   bash scripts/run.sh --smoke 5s
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*)
    cmake --preset windows >/dev/null && cmake --build --preset windows >/dev/null
    exec ./build/windows/vexo.exe "$@" ;;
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

exe="$root/build/windows/vexo.exe"
probe=false
for arg in "$@"; do
  case "$arg" in
    -probe|--probe|-probe=true|--probe=true) probe=true ;;
  esac
done
status=0
if $probe || [ -n "${DISPLAY:-}" ]; then
  wine "$exe" "$@" || status=$?
else
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" wine "$exe" "$@" || status=$?
fi
wineserver -w || true
exit "$status"
