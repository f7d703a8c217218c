#!/usr/bin/env bash
# Native drop-down menus: a keyboard choice returns the item's index (the
# separator is skipped) and Escape dismisses.
source "$(dirname "$0")/lib.sh"
e2e_start

out=$(timeout 60 wine "$VEXO_WINDOWS_BUILD/tests/menu_check.exe" 2>&1 | tr -d '\r')
expect_match "Down, Down, Enter picks the check item" "$out" 'chosen: 2'
expect_match "Escape dismisses" "$out" 'dismissed: -1'
expect_match "an empty menu is not shown" "$out" 'empty: -1'

finish
