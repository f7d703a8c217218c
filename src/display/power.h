// The Windows power and input state: idle time, the power plan's display
// time-out, and switching the displays off.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "display/monitor.h"

namespace display {

// Seconds since the last keyboard or mouse input; 0 when Windows cannot tell.
double idleSeconds();
// The active power scheme's display time-out on mains power, in seconds;
// 0 for none or when it cannot be read.
uint32_t displayTimeout();
// Whether the displays can be taken to be off: the user has been idle for
// at least the display time-out. The same answer for every monitor.
bool asleep(const Monitor& monitor);
// Asks every top-level window to switch the displays off now.
base::Error sleepNow();

}  // namespace display
