// An opt-in trace of what Vexo did, for the tray benchmark and the end-to-end
// checks (which learn from it what Vexo asked of Windows, never from Wine's
// debug channels): when VEXO_TRACE names a file, each mark appends "<unix
// microseconds> <event> [<detail>...]" to it:
// - "tray-added";
// - "frame <cost in microseconds> <width> <height> <changed>" (the client
//   area presented, in pixels; changed 1 when its commands differ from the
//   previous frame's);
// - "input <kind>" (an event handed to the toolkit, toolkit::InputEvent::Kind);
// - "draw <microseconds drawing> <microseconds presenting> <commands drawn>
//   <kept>" (a window canvas's frame: drawn into the kept frame, then copied
//   to the window and presented; kept 1 when the kept frame was reused as it
//   was), "redraw <rectangles> <device pixels> <commands drawn>" (that frame
//   drawn over the previous one only where it changed);
// - "mode <width> <height> <flags> <result>" (each ChangeDisplaySettingsExW
//   call: the flags as passed, the DISP_CHANGE result);
// - "gamma <red> <green> <blue> <ok>" (each SetDeviceGammaRamp call: the top
//   entry of each channel, 1 when Windows took it);
// - "uia-kept <index> <hresult>" (an interface of Wine's UI Automation held
//   registered for the process's life, by its index in the provider's list).
// Off by default; off, a mark costs one test of a flag read once.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace base {

bool tracing();
// `detail` < 0 writes no detail.
void traceMark(const char* event, int64_t detail = -1);
void traceMark(const char* event, std::initializer_list<int64_t> details);
// Microseconds of a steady clock, for details that are durations.
int64_t traceClock();

}  // namespace base
