#!/usr/bin/env bash
# Saving a file (the atomic replace) while another program has it open, as
# an antivirus scan, the search indexer or a backup tool does: where Windows
# lets a save through it must land whole; where not, the old file stays as
# it was, no temporary file is left and the error says what failed.
source "$(dirname "$0")/lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/files_check.exe"

root="$E2E_WORK/files"
rm -rf "$root"
mkdir -p "$root"
winroot=$(winepath -w "$root" 2>/dev/null)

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

finish
