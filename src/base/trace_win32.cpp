/*
 * Supplies the trace's file and its two clocks from the Windows API.
 */
#include <windows.h>

#include "base/trace.h"
#include "base/trace_system.h"

namespace base {

namespace detail {

std::FILE* openTraceFile() {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VEXO_TRACE", path, MAX_PATH);
  // Zero means unset or empty; a value too long for the buffer returns the size needed instead,
  // and path then holds nothing usable.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return _wfopen(path, L"ab");
}

int64_t traceWallClock() {
  // 1601-01-01 to 1970-01-01 in FILETIME's 100 ns units.
  constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return ((int64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks) / 10;
}

}  // namespace detail

int64_t traceClock() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Whole seconds and the remainder are scaled separately, because count * 1000000 would overflow
  // 64 bits after about eleven days at 10 MHz.
  return count.QuadPart / frequency.QuadPart * 1000000 +
         count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace base
