// What the trace needs of the system, one implementation per platform.
#pragma once

#include <cstdint>
#include <cstdio>

namespace base::detail {

// The file VEXO_TRACE names, opened for appending; nullptr when unset.
std::FILE* openTraceFile();
// The wall clock in microseconds since 1970, so that a script outside can
// compare with its own.
int64_t traceWallClock();

}  // namespace base::detail
