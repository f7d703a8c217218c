#!/usr/bin/env bash
# Garbage shortcut texts in settings.json ("Ctrl+", "Hyper+K", "Ctrl+Alt+F25",
# 10 kB of prose): the tray application starts as usual, its flyout shows
# the notice (taller than the same flyout without it; the screenshots stay
# for review), the one valid shortcut left still works, and after quitting
# from the tray menu the file keeps every text as typed and every other key
# its value.
E2E_XSERVER=xorg-dummy
: "${VEXO_WINDOWS_BUILD:?set VEXO_WINDOWS_BUILD to the Windows build directory}"
# A prefix of its own: the stand-in replaces a system DLL in it.
export WINEPREFIX="${DDC_WINEPREFIX:-$VEXO_WINDOWS_BUILD/wine-prefix-ddc}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
wine_session

# settings_file <up> <down> <toggle>: a first start's settings (so the flyout
# opens by itself and the quit rewrites the file) with other keys away from
# their defaults; "@prose" stands for 10 kB of text.
settings_file() {
  python3 - "$@" <<'PY'
import json, sys
prose = "the quick brown fox jumps over the lazy dog; " * 228
keys = [prose if a == "@prose" else a for a in sys.argv[1:4]]
print(json.dumps({
    "launchedBefore": False,
    "hotkeyUp": keys[0], "hotkeyDown": keys[1], "hotkeyToggle": keys[2],
    "wheelStep": 7, "pinContrast": True, "networkEnabled": False,
    "networkHost": "192.0.2.7", "networkMonitor": "TV 7", "autoMonitor": "somewhere else",
    "dayStart": "06:30", "nightStart": "20:15",
    "software": {"elsewhere": {"brightness": 70, "warmth": 10, "enabled": False}},
}, ensure_ascii=False, indent=1))
PY
}
# lost <before> <after>: the keys of <before> whose value <after> changed
# ("launchedBefore" turns true), or "not rewritten".
lost() {
  python3 - "$1" "$2" <<'PY'
import json, sys
before, after = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
if after.get("launchedBefore") is not True:
    print("not rewritten")
print(" ".join(k for k in before if k != "launchedBefore" and after.get(k) != before[k]))
PY
}

# The flyout's height with valid shortcuts, to tell the notice's lines apart.
data="$E2E_WORK/bad-hotkeys-clean"
rm -rf "$data"
mkdir -p "$data"
settings_file Ctrl+Alt+Up Ctrl+Alt+Down Ctrl+Alt+M >"$data/settings.json"
app_start "$data" bad-hotkeys-clean
clean_height=
if wait_flyout present 100; then
  sleep 2  # the panel reports its height after its first frames
  clean_height=$(window_height "$(flyout_id)")
  import -window "$(flyout_id)" "$E2E_WORK/bad_hotkeys_clean.png" || true
fi
[ -n "$clean_height" ] || fail "the flyout with valid shortcuts did not open"
app_quit

# up | down | toggle | the valid one typed | what it does
cases=(
  'Ctrl+Alt+Up|Ctrl+|Hyper+K|Ctrl+Alt+Up|set 10 67'
  'Ctrl+Alt+F25|Ctrl+Alt+Down|@prose|Ctrl+Alt+Down|set 10 53'
  '@prose|Hyper+K|Ctrl+Alt+M|Ctrl+Alt+M|closes the flyout'
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r up down toggle keys want <<<"$c"
  n=$((n + 1))
  what="shortcuts \"${up:0:20}\", \"${down:0:20}\", \"${toggle:0:20}\""
  data="$E2E_WORK/bad-hotkeys-$n"
  rm -rf "$data" "$DDC_LOG"
  mkdir -p "$data"
  settings_file "$up" "$down" "$toggle" >"$data/settings.json"
  cp "$data/settings.json" "$data/before.json"
  app_start "$data" "bad-hotkeys-$n"
  if wait_flyout present 100; then
    pass "$what: starts and opens the flyout"
    sleep 2
    height=$(window_height "$(flyout_id)")
    if [ -n "$clean_height" ] && [ "$height" -gt "$clean_height" ]; then
      pass "$what: the flyout shows the notice"
    else
      fail "$what: the flyout shows the notice: $height pixels tall, $clean_height without it"
    fi
    import -window "$(flyout_id)" "$E2E_WORK/bad_hotkeys_$n.png" && echo "screenshot: $E2E_WORK/bad_hotkeys_$n.png"
  else
    fail "$what: starts and opens the flyout"
  fi
  if [ "$want" = "closes the flyout" ]; then
    press "$keys"
    if wait_flyout absent 100; then pass "$what: $keys still closes the flyout"; else fail "$what: $keys still closes the flyout"; fi
  else
    press_written "$keys" || true
    expect_eq "$what: $keys still reaches the monitor" "$(monitor_writes | paste -sd ';')" "$want"
  fi
  app_quit
  expect_eq "$what: quits from the tray menu with 0" "$APP_STATUS" 0
  expect_eq "$what: nothing lost from the settings file" "$(lost "$data/before.json" "$data/settings.json")" ""
  expect_eq "$what: nothing on standard error" "$(cat "$E2E_WORK/bad-hotkeys-$n.err")" ""
done
finish
