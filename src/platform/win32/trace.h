// An opt-in trace of the moments a user feels, for the tray benchmark: when
// VEXO_TRACE names a file, each mark appends "<unix microseconds> <event>
// [<detail>...]" to it: "tray-added", "frame <cost in microseconds> <width>
// <height> <changed>" (the client area presented, in pixels; changed 1 when
// its commands differ from the previous frame's), "input <kind>" (an event
// handed to the toolkit, toolkit::InputEvent::Kind), "draw <microseconds
// drawing> <microseconds presenting> <commands drawn> <kept>" (a window
// canvas's frame: drawn into the kept frame, then copied to the window and
// presented; kept 1 when the kept frame was reused as it was), "redraw <rectangles> <device pixels> <commands drawn>"
// (that frame drawn over the previous one only where it changed). Off by default; off, a mark costs one test of a flag
// read once.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace platform::win32 {

bool tracing();
// `detail` < 0 writes no detail.
void traceMark(const char* event, int64_t detail = -1);
void traceMark(const char* event, std::initializer_list<int64_t> details);
// Microseconds of a steady clock, for details that are durations.
int64_t traceClock();

}  // namespace platform::win32
