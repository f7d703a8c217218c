// Displays and their work areas in device-independent pixels. The process
// is per-monitor DPI aware, so every monitor has its own scale: a rectangle
// is divided by the DPI / 96 of the monitor it lies on.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// The monitor's DPI / 96; 1 when the system cannot tell.
double monitorScale(HMONITOR monitor);
// A rectangle in physical pixels, in DIPs on the monitor it lies on.
Bounds toDips(const RECT& rect);

Display primaryDisplay();
// The display containing the point (DIPs), else the one closest to it.
Display displayNearest(int x, int y);
// The GDI device name (\\.\DISPLAYn) of the display under the mouse
// pointer; empty when the system cannot tell.
std::string displayUnderPointer();

}  // namespace platform::win32
