#!/usr/bin/env bash
# Saving a file (the atomic replace) while another program has it open, as
# an antivirus scan, the search indexer or a backup tool does: where Windows
# lets a save through it must land whole; where not, the old file stays as
# it was, no temporary file is left and the error says what failed. Then the
# tray application started while another program holds settings.json
# without any sharing: it runs on the defaults, its saves leave the user's
# file alone while it is held (the notice says it will save once it can
# read it), and once it is let go the file's settings are taken: the saves
# after that and the quit keep them, and nothing is set aside.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/files_check.exe"

root="$E2E_WORK/files"
rm -rf "$root"
mkdir -p "$root"
winroot=$(win_path "$root")

# save_case <name> <want: saved|refused> [<share> <holdMs>]: a folder of its
# own with "old" in settings.json, then a save of "new" while held.
save_case() {
  local name=$1 want=$2
  shift 2
  local dir="$root/$name"
  mkdir -p "$dir"
  printf old >"$dir/settings.json"
  if [ "$name" == read-only ]; then wine "$check" readonly "$winroot\\$name\\settings.json" >/dev/null 2>&1; fi
  set +e
  out=$(wine "$check" save "$winroot\\$name\\settings.json" new "$@" 2>&1 | tr -d '\r')
  set -e
  local left
  left=$(ls -A "$dir" | tr '\n' ' ')
  if [ "$want" == saved ]; then
    expect_eq "$name: the save succeeds" "$out" saved
    expect_eq "$name: the new content is on disk" "$(cat "$dir/settings.json")" new
  else
    expect_match "$name: the save fails naming the step and file" "$out" '^error: rename .*settings\.json: .+'
    expect_eq "$name: the old content is intact" "$(cat "$dir/settings.json")" old
  fi
  expect_eq "$name: no temporary file is left" "$left" "settings.json "
}

save_case unheld saved
# Released within the short retry period: a scan that lets go.
save_case held-briefly-share-read saved read 150
save_case held-briefly-share-readwrite saved readwrite 150
save_case held-briefly-share-all saved all 150
# Delete sharing (also our own ReadFile's flags): replaced at once where the
# system renames with POSIX semantics (Windows 10 1607 and later); where it
# cannot (Wine 8), nothing can replace the file while it is held.
posix=$(wine "$check" posix-rename "$winroot" 2>&1 | tr -d '\r')
echo "POSIX-semantics rename: $posix"
if [ "$posix" == supported ]; then
  save_case held-share-all saved all 30000
else
  save_case held-share-all refused all 30000
fi
# Held for good without delete sharing: nothing can replace it.
save_case held-share-read refused read 30000
save_case held-share-readwrite refused readwrite 30000
save_case read-only refused

# A folder that is not there yet is created.
set +e
out=$(wine "$check" save "$winroot\\missing\\deeper\\settings.json" new 2>&1 | tr -d '\r')
set -e
expect_eq "missing folder: the save succeeds" "$out" saved
expect_eq "missing folder: the new content is on disk" "$(cat "$root/missing/deeper/settings.json" 2>/dev/null)" new
expect_eq "missing folder: no temporary file is left" "$(ls -A "$root/missing/deeper" | tr '\n' ' ')" "settings.json "

# Reading with a size limit: a file at the limit reads, one byte more is
# refused from its size (sparse files: nothing needs to be read to know).
mkdir -p "$root/big"
truncate -s 1048576 "$root/big/at-limit"
truncate -s 1048577 "$root/big/over"
expect_eq "a file at the limit reads whole" \
  "$(wine "$check" read "$winroot\\big\\at-limit" 1048576 2>&1 | tr -d '\r')" "read 1048576 bytes"
expect_eq "a file over the limit is refused, named, as too large" \
  "$(wine "$check" read "$winroot\\big\\over" 1048576 2>&1 | tr -d '\r' || true)" \
  "error: read $winroot\\big\\over: file too large (over 1048576 bytes)"

# ---- the tray application with settings.json held ---------------------------
data="$root/held-at-start"
mkdir -p "$data"
mine='{"hotkeyToggle": "Ctrl+Alt+K", "launchedBefore": true, "wheelStep": 7}'
printf '%s' "$mine" >"$data/settings.json"
holder_out="$E2E_WORK/held-at-start.holder"
# It lets go at a line on its input (fd 6; programs started since hold that
# open too, so its end would come late), and says so once the file is
# closed: a killed one's handle lives on until Wine's server has noticed.
holder_in="$E2E_WORK/holder.$$"
rm -f "$holder_in"
mkfifo "$holder_in"
wine "$check" hold "$(win_path "$data/settings.json")" none 120000 until-input <"$holder_in" >"$holder_out" 2>&1 &
holder=$!
exec 6>"$holder_in"
rm -f "$holder_in"
holder_ended() { ! kill -0 "$holder" 2>/dev/null; }
holder_released() { grep -q '^released' "$holder_out" 2>/dev/null; }
# release_holder: until the file is closed and the holder has ended (each
# for a bounded time; killed after that, as the script ends).
release_holder() {
  [ -n "${holder:-}" ] || return 0
  echo release >&6 || true
  exec 6>&-
  wait_until 20 holder_released || fail "the holder lets go of settings.json: $(cat "$holder_out")"
  wait_until 10 holder_ended || kill -KILL "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
}
on_exit release_holder
holding() { grep -q '^held' "$holder_out" 2>/dev/null; }
wait_until 20 holding || fail "the holder opens settings.json without sharing: $(cat "$holder_out")"

# notice_says <regex>: the panel's notice text matches.
notice_says() { [ -n "$(labels "$1" text)" ]; }
# layout_count: how many layouts the application has written.
layout_count() { tr -d '\r' <"$APP_LOG" | grep -c '^layout end ' || true; }
# laid_out_since <count>: the flyout is shown and has settled in a layout
# written after that many.
laid_out_since() { [ "$(layout_count)" -gt "$1" ] && is_settled; }
# reopen: the flyout closed by a tray click (which saves) and opened again,
# until its new window has written its settled layout. Under load Wine may
# drop a click, or hand over the closing one after the double-click time,
# when it opens the flyout again and the click meant to open it closes it:
# then one more.
reopen() {
  local written
  tray_click
  wait_flyout absent || fail "a tray click closes the flyout"
  written=$(layout_count)
  for _ in 1 2 3; do
    sleep 1  # past the double-click time: two clicks, not one double click
    flyout_shown || tray_click
    wait_until 15 laid_out_since "$written" && return 0
    echo "note: no flyout laid out after the click; clicking again" >&2
  done
  fail "the next click opens it again"
}

wine_session
app_start "$data" held-at-start --show
if wait_flyout present && settled; then
  reopen
  if wait_until 15 notice_says '^设置文件暂时无法读取（可能正被其他程序占用），将在可以读取后保存。$'; then
    pass "held at the save: the notice says it saves once it can read the file"
  else
    fail "held at the save: the notice says it saves once it can read the file: $(labels . text | tail -3)"
  fi
  expect_eq "held at the save: the user's file is untouched" "$(cat "$data/settings.json")" "$mine"
  expect_eq "held at the save: nothing set aside yet" "$(ls -A "$data" | tr '\n' ' ')" "settings.json "

  release_holder
  reopen
  # The closing click saved: the user's settings are in the file again.
  saved_mine() { grep -q '"hotkeyToggle": "Ctrl+Alt+K"' "$data/settings.json" 2>/dev/null; }
  wait_until 15 saved_mine || true
  expect_match "let go: the save keeps the user's shortcut" "$(cat "$data/settings.json")" '"hotkeyToggle": "Ctrl\+Alt\+K"'
  expect_match "let go: the save keeps the user's wheel step" "$(cat "$data/settings.json")" '"wheelStep": 7'
  shot files_held_let_go.png || true
else
  fail "the tray application starts with settings.json held and shows its flyout"
fi
app_quit
expect_eq "held at start: quitting exits 0" "$APP_STATUS" 0
expect_eq "nothing set aside" "$(ls -A "$data" | tr '\n' ' ')" "settings.json "
expect_match "after quitting settings.json keeps the user's shortcut" "$(cat "$data/settings.json")" \
  '"hotkeyToggle": "Ctrl\+Alt\+K"'
expect_match "after quitting settings.json keeps the user's wheel step" "$(cat "$data/settings.json")" '"wheelStep": 7'
expect_match "after quitting settings.json keeps the user's first-start mark" "$(cat "$data/settings.json")" '"launchedBefore": true' 

finish
