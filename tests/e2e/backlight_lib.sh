# The stand-in WMI: our wbemprox.dll (tests/win32/fake_wbemprox) in the
# private prefix's system32\wbem (where the WMI locator's class is
# registered), serving one built-in panel's backlight
# from a description and logging what it is asked. Source it after lib.sh;
# backlight_install (after e2e_prefix) puts it in place.

BACKLIGHT_STAND_IN="$VEXO_WINDOWS_BUILD/tests/wbemprox/wbemprox.dll"
[ -f "$BACKLIGHT_STAND_IN" ] || { echo "missing $BACKLIGHT_STAND_IN" >&2; exit 1; }
BACKLIGHT_LOG="$E2E_WORK/wbemprox-calls.txt"

# backlight_install: the stand-in instead of Wine's own WMI, for this prefix
# only (the link to the template's copy goes first), and Wine told to load it.
backlight_install() {
  : "${WINEPREFIX:?call e2e_prefix first}"
  local dll="$WINEPREFIX/drive_c/windows/system32/wbem/wbemprox.dll"
  rm -f "$dll"
  cp "$BACKLIGHT_STAND_IN" "$dll"
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;wbemprox=n"
}

# instance_name <ID line's value>: WMI's InstanceName for a monitor identity,
# "device:\\?\DISPLAY#<hwid>#<instance>#{guid}" → "DISPLAY\<hwid>\<instance>_0".
instance_name() { sed -E 's/^device:\\\\\?\\//; s/#\{[^}]*\}$//; s/#/\\/g; s/$/_0/' <<<"$1"; }

# backlight_panel <name>: reads a panel description from standard input and
# points VEXO_TEST_BACKLIGHT at it; the stand-in logs to $BACKLIGHT_LOG.
backlight_panel() {
  cat >"$E2E_WORK/$1.backlight"
  export VEXO_TEST_BACKLIGHT VEXO_TEST_BACKLIGHT_LOG
  VEXO_TEST_BACKLIGHT=$(win_path "$E2E_WORK/$1.backlight")
  VEXO_TEST_BACKLIGHT_LOG=$(win_path "$BACKLIGHT_LOG")
}
# backlight_calls: what the stand-in was asked, one call a line.
backlight_calls() { { tr -d '\r' 2>/dev/null <"$BACKLIGHT_LOG" || true; }; }
