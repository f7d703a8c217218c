#!/usr/bin/env bash
# The flyout's UI Automation provider under Wine 8, with the stand-in DDC/CI
# monitor behind the display.
# From another process (tests/win32/uia_check, Wine's client API) against
# the real vexo.exe: the overview's tree names what the layout shows, in
# order, each element with the control type of its role; automation ids are
# unique and make the runtime ids; an element held across the flyout's
# closing answers UIA_E_ELEMENTNOTAVAILABLE; the flyout opened again on the
# kept window answers with its own tree.
# In process (tests/win32/uia_inprocess_check: vexo's application with a
# client thread calling the provider's interfaces), for what Wine's client
# API lacks (control patterns, bounding rectangles, focus): the brightness
# slider's value and range come from the monitor, RangeValue sets it (the
# stand-in is sent the value), its bounds are its layout box on the screen,
# focus follows SetFocus; Invoke on 高级 brings the tab items with their
# selection, Toggle switches software dimming on and its slider dims the X
# gamma ramp; a call while the window's thread is busy answers
# UIA_E_TIMEOUT instead of hanging the client; fragments of gone elements and
# of the closed window answer UIA_E_ELEMENTNOTAVAILABLE.
# Under Wine 8 a call of a client hangs for good once Wine's RPC server has
# unregistered an interface while a call on it ended: vexo.exe keeps Wine's
# UI Automation interfaces registered (its own trace says so),
# and a client's call that does not return ends that client ("stuck").
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_stand_in
check="$VEXO_WINDOWS_BUILD/tests/uia_check.exe"
inprocess="$VEXO_WINDOWS_BUILD/tests/uia_inprocess_check.exe"
failures=0

# ---- from another process ------------------------------------------------------
# The client starts first, reads the tree once the overview shows the
# monitor's 60%, then holds the 高级 button while the flyout closes. (Under
# Wine a program starting now and then takes the activation, and the flyout
# closes on losing it.)
tree_out="$E2E_WORK/tree.out" closed="$E2E_WORK/closed"
wine "$check" "60%" "高级" "$(win_path "$closed")" >"$tree_out" 2>"$E2E_WORK/tree.err" &
client=$!
: >"$E2E_WORK/app.trace"
VEXO_TRACE=$(win_path "$E2E_WORK/app.trace") app_start "$E2E_WORK/data" app --show
wait_flyout present || fail "--show opens the flyout"
# stuck_line <client output>: the client's "stuck <function>", if a call hung.
stuck_line() { grep '^stuck' <<<"$1" || true; }
answered() { tr -d '\r' 2>/dev/null <"$tree_out" | grep -E '^(holding|missing|no provider|stuck)' >/dev/null; }
wait_until 90 answered || fail "the client reads the tree and holds the 高级 button"
settled || fail "the overview settles"
tree=$(tr -d '\r' <"$tree_out")
printf '%s\n' "$tree" | sed 's/^/  | /'
expect_match "the root is the flyout's pane" "$(grep '^root ' <<<"$tree")" '^root 50033 Vexo$'
# "element <depth> <type> <id> <focused> <name>": the named ones, "<type> <name>".
named=$(awk '$1 == "element" && NF > 5 { s = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", s); print $3, s }' <<<"$tree")
# The layout's lines, each role as its control type; a group opening a menu
# (更多) is a button.
declare -A type_of=([group]=50026 [text]=50020 [button]=50000 [switch]=50000 [slider]=50015 [textinput]=50004
  [timeinput]=50004 [select]=50003 [spinner]=50012 [tablist]=50018 [tab]=50019)
want=$(layout | while read -r role _ _ _ _ label; do
  type=${type_of[$role]:-?}
  [ "$label" = "更多" ] && type=50000
  echo "$type $label"
done)
expect_eq "the tree names what the layout shows, in order and by control type" "$named" "$want"
ids=$(awk '$1 == "element" { print $4 }' <<<"$tree")
expect_eq "automation ids are unique" "$(sort <<<"$ids" | uniq -d)" ""
expect_eq "at most one element has the focus" "$(awk '$1 == "element" && $5 == 1' <<<"$tree" | wc -l | awk '{ print ($1 <= 1) }')" 1
# A runtime id ends with the element id's two 32-bit halves.
read -r _ rid_of rest <<<"$(grep '^runtime ' <<<"$tree")"
halves() { printf '%d %d' "$(((0x$1 & 0xffffffff) << 32 >> 32))" "$(((0x$1 >> 32) << 32 >> 32))"; }
expect_match "a runtime id carries its element's id" "$rest" " $(halves "$rid_of")$"

expect_eq "the client holds the 高级 button" "$(grep -E '^(holding|missing) ' <<<"$tree")" "holding 50000"
stuck=$(stuck_line "$tree")
expect_eq "every call of the client returns" "$stuck" ""
# A hung provider leaves nothing more to check but waits on it.
[ -z "$stuck" ] || finish
pointer_away
xdotool key Escape
wait_flyout absent || fail "Esc closes the flyout"
touch "$closed"
wait_until 60 eval '! kill -0 "$client" 2>/dev/null' || kill "$client" 2>/dev/null || true
wait "$client" 2>/dev/null || true
# UIA_E_ELEMENTNOTAVAILABLE, which Wine 8's client turns into success with
# the "not supported" value (VT_UNKNOWN): the name is gone either way.
expect_match "an element of the closed flyout is not available" "$(tr -d '\r' <"$tree_out" | grep '^after ')" \
  '^after (80040201 0|00000000 13)$'
# Opened again (on the window kept from the first opening): a new client,
# started first, reads the new flyout's own tree.
again_out="$E2E_WORK/again.out"
wine "$check" "60%" >"$again_out" 2>"$E2E_WORK/again.err" &
again=$!
tray_click
wait_flyout present || fail "a tray click opens the flyout again"
wait_until 90 eval '! kill -0 "$again" 2>/dev/null' || kill "$again" 2>/dev/null || true
wait "$again" 2>/dev/null || true
expect_eq "the flyout opened again has its tree" "$(tr -d '\r' <"$again_out" | awk '$1 == "element" && $3 == 50015' | cut -d' ' -f6-)" \
  $'亮度\n显示器音量'
stuck=$(stuck_line "$(tr -d '\r' <"$again_out")")
expect_eq "every call of the second client returns" "$stuck" ""
[ -z "$stuck" ] || finish
# Wine's node and provider interfaces, each held by a marshal kept for the
# process's life: "uia-kept <index> <hresult>" in vexo.exe's trace.
expect_eq "Wine's UI Automation interfaces are kept registered while clients come and go" \
  "$({ tr -d '\r' <"$E2E_WORK/app.trace" || true; } | awk '$2 == "uia-kept" { print $3, $4 }')" $'0 0\n1 0'
app_quit
expect_eq "vexo.exe quits cleanly" "${APP_STATUS:-}" 0

# ---- in process -------------------------------------------------------------
out="$E2E_WORK/inprocess.out" go="$E2E_WORK/go"
undimmed=$(xorg_ramp)
export VEXO_UIA_GO
VEXO_UIA_GO=$(win_path "$go")
VEXO_EXE="$inprocess" app_start "$E2E_WORK/data-inprocess" inprocess --show
said() { tr -d '\r' 2>/dev/null <"$out" | grep -E -- "$1" >/dev/null; }
line() { tr -d '\r' <"$out" | grep -E -- "$1" || true; }
wait_until 120 said '^(set 37|client done)' || fail "the client sets the brightness"
expect_eq "the slider has the monitor's value and range" "$(line '^brightness ')" "brightness 60 0 100"
wait_until 10 eval 'ddc_writes | grep -x "set 10 37" >/dev/null' && pass "RangeValue reaches the monitor" ||
  fail "RangeValue reaches the monitor: $(ddc_writes | tr '\n' ';')"
# Its screen bounds: the slider's box in a layout plus that layout's window place.
boxes=$(tr -d '\r' <"$APP_LOG" | awk '$1 == "layout" && $2 == "slider" && $7 == "亮度" { b = $3 " " $4 " " $5 " " $6 }
  $1 == "layout" && $2 == "end" && b != "" { split(b, r, " "); print "bounds", $3 + r[1], $4 + r[2], r[3], r[4]; b = "" }')
bounds=$(line '^bounds ')
grep -qxF -- "$bounds" <<<"$boxes" && pass "the slider's bounds are its box on the screen" ||
  fail "the slider's bounds are its box on the screen: '$bounds' not in: $(sort -u <<<"$boxes" | tr '\n' ';')"
wait_until 120 said '^(dimmed|client done)' || fail "the client dims"
expect_eq "the tab items, the picture tab selected" "$(line '^tab ')" $'tab 概览 0\ntab 画面 1\ntab 分辨率 0\ntab 屏幕时间 0'
expect_eq "a tab's selection container is the tab list" "$(line '^container ')" "container 50018"
expect_eq "the tab list's selection" "$(line '^selection ')" "selection 画面"
dimmed_ramp() { [ "$(xorg_ramp)" != "$undimmed" ]; }
wait_until 10 dimmed_ramp && pass "the dimming switch and slider dim the X ramp ($(xorg_ramp))" ||
  fail "the dimming switch and slider dim the X ramp"
touch "$go"
wait_until 60 said '^client done' || fail "the client ends"
printf '%s\n' "$(tr -d '\r' <"$out")" | sed 's/^/  | /'
expect_eq "every in-process check passes" "$(line '^FAIL ')" ""
expect_eq "the client's part ends" "$(line '^client done')" "client done 0"
expect_eq "a call while the window's thread is busy answers UIA_E_TIMEOUT, not a hang" "$(line '^stalled ')" \
  "stalled 80131505"
app_quit
expect_eq "the in-process check quits cleanly" "${APP_STATUS:-}" 0
expect_eq "quitting puts the ramp back" "$(xorg_ramp)" "$undimmed"
finish
