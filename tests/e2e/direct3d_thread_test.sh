#!/usr/bin/env bash
# Under Wine the flyout's Direct3D runs on the thread that draws, without a
# command-stream thread of Wine's own (whose heaps and queue stay resident
# after the flyout closes), unless the user chose otherwise: a
# WINE_D3D_CONFIG of their own, or Wine's registry setting, stands. Seen from another Wine program: the
# threads of vexo.exe's process with the module each started in, while the
# flyout is open and has drawn.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
wine_session
probe="$VEXO_WINDOWS_BUILD/tests/bench_probe.exe"

# opened <name>: a start, the flyout opened by the tray and settled.
opened() {
  local data="$E2E_WORK/$1-data"
  rm -rf "$data"
  mkdir -p "$data"
  printf '%s\n' '{"launchedBefore": true}' >"$data/settings.json"
  app_start "$data" "$1"
  wait_tray || fail "$1: the tray icon is in the notification area"
  tray_click
  wait_flyout present || fail "$1: the tray click opens the flyout"
  settled || fail "$1: the flyout settles"
}
# threads: the flyout's process's threads, a line each with the module it started in.
threads() { wine "$probe" threads Vexo 2>/dev/null | tr -d '\r' || true; }
from_direct3d() { grep -ci 'wined3d.dll' <<<"$1" || true; }

opened plain
listed=$(threads)
expect_match "the flyout's threads are listed" "$listed" 'vexo\.exe'
expect_eq "the flyout draws without Wine's Direct3D thread" "$(from_direct3d "$listed")" 0
app_quit

WINE_D3D_CONFIG=csmt=0x1 opened chosen
listed=$(threads)
expect_match "the flyout's threads are listed (the user's configuration)" "$listed" 'vexo\.exe'
expect_eq "with the user's own Direct3D configuration, Wine's thread is there" "$(from_direct3d "$listed")" 1
app_quit

# The same choice in Wine's registry, for this program alone.
wine reg add 'HKCU\Software\Wine\AppDefaults\vexo.exe\Direct3D' /v csmt /t REG_DWORD /d 1 /f >/dev/null 2>&1 ||
  fail "the registry takes the setting"
opened registry
listed=$(threads)
expect_match "the flyout's threads are listed (the registry's configuration)" "$listed" 'vexo\.exe'
expect_eq "with Wine's registry configured for it, Wine's thread is there" "$(from_direct3d "$listed")" 1
app_quit

finish
