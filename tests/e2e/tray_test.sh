#!/usr/bin/env bash
# The Win32 tray shell's pieces under a real X server with a system tray:
# the tray icon appears, clicks and the right-click menu reach their
# handlers, displays and their work areas, displays-changed (a display
# plugged, then a mode change), resume once per resume, global shortcuts
# (refused twice in one process and by the system for another, fired by
# SendInput from a second process), and the quitting event at the end of
# the session.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
tray_gone() { ! tray_shown; }


wine_session
expect_eq "no tray window before the icon" "$(tray_id)" ""
# The shell is lib.sh's background program, which lines, wait_for and program_wait read.
program_start tray "$check" shell Ctrl+Alt+F9
wait_for '^ready$' || fail "the shell did not get ready: $(lines)"

out=$(lines)
expect_match "an image Windows cannot read is refused" "$out" \
  '^bad image: platform: tray icon image: .+'
expect_match "the tray icon is added" "$out" '^tray: added$'
# Wine has no Shell_NotifyIconGetRect: the shell then places the flyout itself.
expect_match "unknown tray bounds are all zero (Wine)" "$out" '^tray bounds: 0 0 0 0$'
expect_match "the primary display and its work area, in DIPs" "$out" \
  '^primary: bounds 0 0 1920 1080 work 0 0 1920 1080$'
expect_match "a point off every display gets the nearest one" "$out" \
  '^nearest 2020,100: bounds 0 0 1920 1080 work 0 0 1920 1080$'
expect_match "a shortcut is registered" "$out" '^shortcut Ctrl\+Alt\+F9: ok$'
expect_match "the same combination again is refused by this process" "$out" \
  '^shortcut again: platform: this program has registered the same combination already$'
expect_match "a malformed accelerator is refused" "$out" '^shortcut Ctrl\+: platform: no key after "Ctrl\+"$'
expect_match "unregistered, the combination can be registered again" "$out" '^shortcut after unregistering: ok$'

# The icon sits in Wine's own tray window (no tray manager on this server),
# which X maps a little after the icon is added.
wait_tray || true
tray=$(tray_id)
[ -n "$tray" ] || fail "no Wine System Tray window: the icon is not in the notification area"
if [ -n "$tray" ]; then
  tray_click
  wait_for '^click 1$' || true
  tray_click
  wait_for '^click 2$' || true
  expect_eq "each left click reaches the click handler once" "$(lines | grep -c '^click' || true)" 2
  tray_click 3
  wait_for '^right-click$' || true
  # The pop-up is a menu window on the desktop; Down picks the first entry.
  keys=$(wine "$check" menu-key down return 2>&1 | tr -d '\r' || true)
  expect_eq "the right-click menu pops up" "$keys" "menu-key: sent"
  wait_for '^menu closed' || true
  expect_eq "the chosen entry runs before the pop-up returns" "$(lines | grep '^menu' || true)" \
    $'menu: hello\nmenu closed: ok'
  expect_eq "a right-click is no left click" "$(lines | grep -c '^click' || true)" 2
fi

# Explorer restarted: its notification area comes back empty and it
# broadcasts "TaskbarCreated"; the icon is added again and still answers.
if [ -n "$tray" ]; then
  coproc restart { wine "$check" explorer-restart 2>&1; }
  read -r line <&"${restart[0]}" || true
  expect_eq "the icon is taken out of the notification area" "${line%$'\r'}" "explorer-restart: icon removed"
  wait_until 5 tray_gone || true
  expect_eq "with no icon the tray window goes away" "$(tray_id)" ""
  echo go >&"${restart[1]}"
  read -r line <&"${restart[0]}" || true
  wait_tray || true
  expect_eq "after TaskbarCreated the icon is back" "$(tray_id)" "$tray"
  tray_click
  wait_for '^click 3$' || true
  expect_eq "and its clicks reach the handler" "$(lines | grep -c '^click' || true)" 3
fi

# Another program cannot take the combination: the system's refusal text.
set +e
claim=$(timeout 30 wine "$check" claim Ctrl+Alt+F9 2>&1 | tr -d '\r')
set -e
expect_match "the system refuses a combination another program holds" "$claim" \
  '^claim: platform: Hot ?key (is )?already registered'
press=$(wine "$check" press Ctrl+Alt+F9 2>&1 | tr -d '\r' || true)
expect_eq "the keys are typed" "$press" "press: sent 6 of 6"
wait_for '^hotkey$' || true
expect_eq "the shortcut typed in another program runs the callback once" "$(lines | grep -c '^hotkey$' || true)" 1
expect_eq "the refused second registration never runs" "$(lines | grep -c '^hotkey again$' || true)" 0

# A second display plugged, then a mode change (Wine 8 announces only the
# latter with WM_DISPLAYCHANGE): the event comes and sees the new display.
xorg_plug DUMMY1
wine_sees_displays 2 || fail "Wine sees the plugged display: $(wine_displays) display(s)"
modes=$(wine "$check" mode 1280 720 2>&1 | tr -d '\r' || true)
expect_eq "the mode is changed and restored" "$modes" "mode: changed 0 restored 0"
wait_for '^displays-changed' || true
expect_match "a display change runs the displays-changed handler" "$(lines)" '^displays-changed'
expect_match "the plugged display is the one nearest a point on it" "$(lines)" \
  '^displays-changed, nearest 2020,100: bounds 1920 0 1920 1080 work 1920 0 1920 1080$'

# Per-monitor DPI: at 144 DPI every display is 1.5 times smaller in DIPs,
# the plugged one included (a program that starts now takes the new DPI).
set_dpi 144
dips=$(wine "$check" displays 2>&1 | tr -d '\r')
restore_dpi
expect_match "at 144 DPI the primary display is 1280 x 720 DIPs" "$dips" \
  '^primary: bounds 0 0 1280 720 work 0 0 1280 720$'
expect_match "and the plugged one starts at 1280 DIPs" "$dips" \
  '^nearest 2020,100: bounds 1280 0 1280 720 work 1280 0 1280 720$'
xorg_unplug DUMMY1

# Resume: the handler runs once per resume, whatever messages announce it.
wine "$check" power suspend automatic resume-suspend suspend automatic suspend resume-suspend >/dev/null 2>&1 || true
wait_for '^resume 3$' || true
expect_eq "three resumes, three handler runs" "$(lines | grep -c '^resume' || true)" 3

# The end of the session: no quit message, yet the quitting handler runs,
# once, and the loop ends.
wine wineboot --end-session >/dev/null 2>&1 || true
program_wait 20
out=$(lines)
expect_eq "the end of the session runs the quitting handler once" "$(grep -c '^quitting' <<<"$out" || true)" 1
# Once the end of the session has been answered the system may end the
# process before run returns to say so (Wine does, now and then, under
# load); when it does return, the handler ran once.
if grep -q '^run returned' <<<"$out"; then
  expect_match "run returns after it" "$out" '^run returned, quitting ran 1 time\(s\)$'
else
  pass "the process ended with the session, before run could say it returned"
fi
expect_eq "the shell exits 0" "$PROGRAM_STATUS" 0

# Quit from the tray menu: the quitting handler runs once, before run returns.
program_start tray "$check" shell Ctrl+Alt+F10
wait_for '^ready$' || fail "the second shell did not get ready"
wait_tray || true
if tray_click 3; then
  wait_for '^right-click$' || true
  wine "$check" menu-key down down return >/dev/null 2>&1 || true
fi
program_wait 20
out=$(lines)
expect_match "quit from the menu" "$out" '^menu: quit$'
expect_eq "quit runs the quitting handler once" "$(grep -c '^quitting' <<<"$out" || true)" 1
expect_match "before run returns" "$out" '^run returned, quitting ran 1 time\(s\)$'
expect_eq "the shell quit from its menu exits 0" "$PROGRAM_STATUS" 0

finish
