#!/usr/bin/env bash
# The brightness shortcuts of the running tray application, typed with
# SendInput in another Wine process: the stand-in monitor (brightness 60 of
# 100) is sent brightness plus or minus the wheel step of settings.json,
# and a second press goes on from the value the first one set.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
ddc_stand_in
wine_session

# what | settings.json | combination | the two writes it makes
cases=(
  '{"launchedBefore": true}|Ctrl+Alt+Up|set 10 65;set 10 70|the default up shortcut adds the default step of 5'
  '{"launchedBefore": true, "wheelStep": 7}|Ctrl+Alt+Down|set 10 53;set 10 46|the default down shortcut takes a wheel step of 7'
  '{"launchedBefore": true, "wheelStep": 12, "hotkeyUp": "Shift+Alt+F7"}|Shift+Alt+F7|set 10 72;set 10 84|an up shortcut of the settings adds a step of 12'
  '{"launchedBefore": true, "wheelStep": 30}|Ctrl+Alt+Up|set 10 65;set 10 70|a step above 25 is taken as 5'
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r settings keys want what <<<"$c"
  n=$((n + 1))
  data="$E2E_WORK/hotkey-data-$n"
  rm -rf "$data" "$DDC_LOG"
  mkdir -p "$data"
  printf '%s\n' "$settings" >"$data/settings.json"
  app_start "$data" "hotkey-$n"
  wait_tray || fail "$what: the tray icon never appeared"
  expect_eq "$what: nothing is written before the press" "$(ddc_writes)" ""
  press_written "$keys" || true
  press "$keys"
  wait_writes 2 || true
  expect_eq "$what" "$(ddc_writes | paste -sd ';')" "$want"
  expect_eq "$what: no flyout opens" "$(flyout_id)" ""
  app_quit
  expect_eq "$what: quits from the tray menu with 0" "$APP_STATUS" 0
done
finish
