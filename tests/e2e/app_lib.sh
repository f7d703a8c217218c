# Shared by the scripts that run the tray application itself (vexo.exe
# without options) against the stand-in monitor. Source it after lib.sh and
# ddc_lib.sh; it installs the stand-in and uses $VEXO_WINDOWS_BUILD's
# platform_check.exe to type shortcuts and drive the tray menu.
APP_CHECK="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxva2=n"
ddc_install

# The brightness the stand-in starts at; its writes land in $DDC_LOG.
ddc_monitor app <<'EOM'
description Vexo Stand-in Monitor
vcp 10 60 100
vcp 12 50 100
vcp 62 30 100
capabilities (prot(monitor)type(LCD)model(Stand-in)cmds(01 02 03 07 0C F3)vcp(02 10 12 62)mccs_ver(2.2))
EOM

app_pids=()
app_stop_all() {
  local pid
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${app_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
e2e_cleanup_fns=(app_stop_all "${e2e_cleanup_fns[@]}")

# app_start <data dir> <name> [args...]: vexo.exe in the background with its
# output in $E2E_WORK/<name>.out/.err; sets APP_PID.
app_start() {
  local data="$1" name="$2"
  shift 2
  VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" "$@" >"$E2E_WORK/$name.out" 2>"$E2E_WORK/$name.err" &
  APP_PID=$!
  app_pids+=("$APP_PID")
}

# tray_id: the visible "Wine System Tray" window, or nothing.
tray_id() { xdotool search --onlyvisible --name "Wine System Tray" 2>/dev/null | head -1 || true; }
# wait_tray: until the tray icon is in the notification area (the shell is ready).
wait_tray() {
  for _ in $(seq 300); do [ -n "$(tray_id)" ] && return 0; sleep 0.1; done
  return 1
}
# flyout_id: the visible flyout's X window, or nothing.
flyout_id() { xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1 || true; }
# wait_flyout <present|absent> [tenths]: until the flyout is (not) mapped.
wait_flyout() {
  for _ in $(seq "${2:-150}"); do
    if [ "$1" = present ]; then [ -n "$(flyout_id)" ] && return 0; else [ -z "$(flyout_id)" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# window_height <X window>: its height in pixels.
window_height() { xwininfo -id "$1" | sed -nE 's/^ *Height: //p'; }

# monitor_writes: what the stand-in was sent, one "set <code> <value>" a line.
monitor_writes() { tr -d '\r' <"$DDC_LOG" 2>/dev/null | grep '^set ' || true; }
# press <accelerator>: types the combination from another Wine process.
press() { wine "$APP_CHECK" press "$1" >/dev/null 2>&1 || true; }
# wait_writes <n>: until the stand-in's log holds at least n writes.
wait_writes() {
  for _ in $(seq 50); do [ "$(monitor_writes | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
# press_written <accelerator>: the monitor probe runs in the background after
# start and a shortcut pressed before it ends writes nothing, so the
# combination is typed until a press makes the stand-in's log grow; again
# only after 5 s without a write.
press_written() {
  local before
  for _ in $(seq 6); do
    before=$(monitor_writes | wc -l)
    press "$1"
    wait_writes $((before + 1)) && return 0
  done
  return 1
}

# app_quit: "退出 Vexo" from the tray menu (opened by a right-click); waits for
# the process to end and sets APP_STATUS. Wine's pop-up does not always start
# with the same entry highlighted, so Down Down Return sometimes picks
# "打开 Vexo" instead: the menu is tried again then (its right-click closes
# the flyout that opened).
app_quit() {
  local tray
  for _ in 1 2 3; do
    tray=$(tray_id)
    [ -n "$tray" ] || break
    xdotool mousemove --window "$tray" 10 10 click 3
    sleep 1
    # The menu: 打开 Vexo, a separator, 退出 Vexo.
    wine "$APP_CHECK" menu-key down down return >/dev/null 2>&1 || true
    timeout 10 tail --pid="$APP_PID" -f /dev/null && break
  done
  set +e
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID"
  APP_STATUS=$?
  set -e
}
