# What the Wine benchmarks share, sourced at their top level once `here`,
# `root`, `bench_name` (for messages) and `bench_work` (the work folder's
# name under BENCH_OUT) are set: `cannot`, `out`, `probe`, `minimal`, the
# checks that measuring is possible at all, then a private X server and
# Wine prefix, as the end-to-end tests have, with the stand-in monitor
# behind the display so the panel shows real controls; and `window_of`.
cannot() {
  echo "$bench_name: cannot measure: $*" >&2
  exit 1
}

: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
out="${BENCH_OUT:-$PWD}"
probe="$VEXO_WINDOWS_BUILD/tests/bench_probe.exe"
minimal="$VEXO_WINDOWS_BUILD/tests/minimal_tray.exe"
for need in "$VEXO_WINDOWS_BUILD/vexo.exe" "$probe" "$minimal"; do
  [ -f "$need" ] || cannot "missing $need (bash scripts/build.sh)"
done
[ "$(id -u)" -eq 0 ] || cannot "the Xorg dummy server needs root"
command -v Xorg >/dev/null || cannot "missing Xorg (bash scripts/deps.sh xorg)"
command -v xdotool >/dev/null || cannot "missing xdotool (bash scripts/deps.sh xorg)"
command -v python3 >/dev/null || cannot "missing python3"

mkdir -p "$out"
export E2E_WORK="$out" E2E_NAME="$bench_work"
source "$root/tests/e2e/lib.sh"
source "$root/tests/e2e/ddc_lib.sh"
e2e_start
ddc_install
export VEXO_TEST_MONITOR
VEXO_TEST_MONITOR=$(win_path "$root/scripts/stand-in.monitor")
wine_session

# window_of <title>: the mapped top-level window with exactly that title, if any.
window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true; }
