// An opt-in trace of the moments a user feels, for the start-up benchmark:
// when VEXO_TRACE names a file, each mark appends "<unix microseconds>
// <event> [<detail>]" to it. Off by default; off, a mark costs one test of
// a flag read once.
#pragma once

#include <cstdint>

namespace platform::win32 {

bool tracing();
// `detail` < 0 writes no detail.
void traceMark(const char* event, int64_t detail = -1);
// Microseconds of a steady clock, for details that are durations.
int64_t traceClock();

}  // namespace platform::win32
