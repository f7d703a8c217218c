/*
 * Supplies the trace's file and its two clocks from the standard library: the system clock stamps
 * lines, while the steady clock measures durations and is unaffected by clock changes.
 */
#include <chrono>
#include <cstdlib>

#include "base/trace.h"
#include "base/trace_system.h"

namespace base {

namespace detail {

std::FILE* openTraceFile() {
  const char* path = std::getenv("VEXO_TRACE");
  return path && *path ? std::fopen(path, "ab") : nullptr;
}

int64_t traceWallClock() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace detail

int64_t traceClock() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace base
