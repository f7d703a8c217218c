#!/usr/bin/env bash
# Garbage shortcut texts in settings.json ("Ctrl+", "Hyper+K", "Ctrl+Alt+F25",
# a paragraph of prose): the tray application starts as usual, its flyout shows
# the notice (taller than the same flyout without it; the screenshots stay
# for review), the one valid shortcut left still works, and after quitting
# from the tray menu the file keeps every text as typed and every other key
# its value.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
ddc_stand_in
wine_session

# settings_file <up> <down> <toggle>: a first start's settings (so the flyout
# opens by itself and the quit rewrites the file) with other keys away from
# their defaults; "@prose" stands for a paragraph of text, as long as a
# shortcut field takes (256 characters).
settings_file() {
  python3 - "$@" <<'PY'
import json, sys
prose = ("the quick brown fox jumps over the lazy dog; " * 6)[:256]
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

# settled_height: the flyout's height once the monitor has answered (its
# brightness slider is there) and the panel has settled at its own height.
settled_height() {
  wait_at "亮度" && settled && window_height
}

# The flyout's height with valid shortcuts, to tell the notice's lines apart.
data="$E2E_WORK/bad-hotkeys-clean"
rm -rf "$data"
mkdir -p "$data"
settings_file Ctrl+Alt+Up Ctrl+Alt+Down Ctrl+Alt+M >"$data/settings.json"
app_start "$data" bad-hotkeys-clean
clean_height=
if wait_flyout present; then
  clean_height=$(settled_height) || clean_height=
  shot bad_hotkeys_clean.png || true
fi
[ -n "$clean_height" ] || fail "the flyout with valid shortcuts opens and settles"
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
  if wait_flyout present; then
    pass "$what: starts and opens the flyout"
    height=$(settled_height) || height=
    if [ -n "$clean_height" ] && [ -n "$height" ] && [ "$height" -gt "$clean_height" ]; then
      pass "$what: the flyout shows the notice ($height pixels tall, $clean_height without it)"
    else
      fail "$what: the flyout shows the notice: ${height:-unsettled} pixels tall, $clean_height without it"
    fi
    shot "bad_hotkeys_$n.png" || true
  else
    fail "$what: starts and opens the flyout"
  fi
  if [ "$want" = "closes the flyout" ]; then
    press "$keys"
    if wait_flyout absent; then pass "$what: $keys still closes the flyout"; else fail "$what: $keys still closes the flyout"; fi
  else
    press_written "$keys" || true
    expect_eq "$what: $keys still reaches the monitor" "$(ddc_writes | paste -sd ';')" "$want"
  fi
  app_quit
  expect_eq "$what: quits from the tray menu with 0" "$APP_STATUS" 0
  expect_eq "$what: nothing lost from the settings file" "$(lost "$data/before.json" "$data/settings.json")" ""
  expect_eq "$what: nothing on standard error" "$(app_errors)" ""
done
finish
