# Shared by the DDC/CI end-to-end scripts: our stand-in dxva2.dll, installed
# into (and removed from) the prefix's system directory, and the virtual
# monitor file it answers from. Source it after lib.sh.

DDC_STAND_IN="$VEXO_WINDOWS_BUILD/tests/dxva2/dxva2.dll"
[ -f "$DDC_STAND_IN" ] || { echo "missing $DDC_STAND_IN" >&2; exit 1; }
DDC_SYSTEM_DLL="$WINEPREFIX/drive_c/windows/system32/dxva2.dll"
DDC_WINE_COPY="$WINEPREFIX/dxva2.wine.dll"
DDC_LOG="$E2E_WORK/dxva2-loads.txt"
export VEXO_TEST_MONITOR_LOG
VEXO_TEST_MONITOR_LOG=$(winepath -w "$DDC_LOG")

# Wine's own copy is kept once, recognised by its marker, so a run that died
# with the stand-in installed cannot make the stand-in the "original".
if [ ! -f "$DDC_WINE_COPY" ] && grep -q "Wine builtin DLL" "$DDC_SYSTEM_DLL" 2>/dev/null; then
  cp "$DDC_SYSTEM_DLL" "$DDC_WINE_COPY"
fi
[ -f "$DDC_WINE_COPY" ] || { echo "cannot find Wine's own dxva2.dll in $WINEPREFIX" >&2; exit 1; }

ddc_install() { cp "$DDC_STAND_IN" "$DDC_SYSTEM_DLL"; }
ddc_restore() { cp "$DDC_WINE_COPY" "$DDC_SYSTEM_DLL"; }
ddc_remove() { rm -f "$DDC_SYSTEM_DLL"; }
# Before the X display goes: the private prefix's Wine processes end first.
ddc_stop_wine() { e2e_stop_wine; }
e2e_cleanup_fns=(ddc_restore ddc_stop_wine "${e2e_cleanup_fns[@]}")

# ddc_monitor <name>: reads a monitor description from standard input and
# points VEXO_TEST_MONITOR at it.
ddc_monitor() {
  cat >"$E2E_WORK/$1.monitor"
  export VEXO_TEST_MONITOR
  VEXO_TEST_MONITOR=$(winepath -w "$E2E_WORK/$1.monitor")
}

# The DDC/CI lines of every monitor block: what follows its "Connection:"
# line (and the mode line, when there is one) up to the block's end.
ddc_blocks() { awk '/^Connection: /{on=1; next} /^$/{on=0} on && !/^Mode: /' <<<"$OUT"; }
