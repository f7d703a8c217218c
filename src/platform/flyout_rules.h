// The flyout window's rules that need no window: where it goes against the
// tray icon, and how Windows' wheel, character and key messages become
// toolkit input. Portable, so the native tests check them; the Win32 flyout
// (win32/flyout_window.cpp) applies them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "ui/toolkit/input.h"

namespace platform {

// The flyout's place for an anchor (the tray icon) on `display`, all in DIPs:
// on the side of the anchor away from the taskbar (above it when the taskbar
// is at the bottom), centred on it, and kept entirely on the work area (a
// flyout larger than the work area keeps its size and its top-left corner on
// it). The taskbar is on the edge where the work area falls short of the
// display; with none or several, the work-area edge nearest the anchor's
// centre counts. No gap is left between the anchor and the flyout.
Bounds placeFlyout(const Bounds& anchor, const Display& display, int width, int height);

// Keeps `b` entirely on `area` where it fits, moving it and never resizing it.
Bounds keepOn(const Bounds& b, const Bounds& area);

// Turns WM_MOUSEWHEEL deltas into whole notches (WHEEL_DELTA each). Precision
// wheels and touchpads send smaller deltas; they add up until a notch is
// reached, and the rest waits for the next delta in the same direction.
class WheelNotches {
 public:
  static constexpr int kDelta = 120;  // WHEEL_DELTA
  // `delta` as WM_MOUSEWHEEL gives it (positive: turned away from the user).
  // Returns the whole notches now due in the toolkit's sense: positive when
  // turned towards the user.
  int add(int delta);

 private:
  int rest_ = 0;
};

// Joins the UTF-16 code units of WM_CHAR into UTF-8 text: a high surrogate
// waits for its low half. Control characters (Tab, Enter, Backspace, Ctrl+
// letters) give no text: they arrive as keys. A lone surrogate is dropped.
class CharJoiner {
 public:
  // The UTF-8 text that `unit` completes; empty when it completes none.
  std::string add(uint16_t unit);

 private:
  uint16_t high_ = 0;
};

// A Windows virtual-key code as the toolkit's key (kNone for the keys it does
// not take: they are left to the window).
toolkit::Key keyFromVirtualKey(uint32_t vk);

}  // namespace platform
