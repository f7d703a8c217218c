/*
 * Appends timestamped event lines to the file named by VEXO_TRACE. The first call that needs the
 * file opens it and settles for the whole process whether tracing is on. Both traceMark forms go
 * through writeLine, where a mutex keeps lines from different threads whole.
 */
#include "platform/win32/trace.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace platform::win32 {

namespace {

// 1601-01-01 to 1970-01-01 in FILETIME's 100 ns units.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

std::FILE* traceFile() {
  static std::FILE* file = []() -> std::FILE* {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"VEXO_TRACE", path, MAX_PATH);
    // MAX_PATH or more is the size needed by a path that didn't fit.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return _wfopen(path, L"ab");
  }();
  return file;
}

void writeLine(const char* event, const int64_t* details, size_t count) {
  std::FILE* file = traceFile();
  if (!file) return;
  FILETIME now;
  // The wall clock, so that a script outside can compare with its own.
  GetSystemTimePreciseAsFileTime(&now);
  int64_t ticks = (int64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks;
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::fprintf(file, "%lld %s", static_cast<long long>(ticks / 10), event);
  for (size_t i = 0; i < count; ++i) std::fprintf(file, " %lld", static_cast<long long>(details[i]));
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace

bool tracing() { return traceFile() != nullptr; }

// A negative detail is left out of the line.
void traceMark(const char* event, int64_t detail) { writeLine(event, &detail, detail < 0 ? 0 : 1); }

void traceMark(const char* event, std::initializer_list<int64_t> details) {
  writeLine(event, details.begin(), details.size());
}

int64_t traceClock() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Whole seconds and the remainder are scaled apart so that the count times 1000000 can't
  // overflow: 25000000 counts at 10000000 a second give 2000000 + 500000 microseconds.
  return count.QuadPart / frequency.QuadPart * 1000000 +
         count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace platform::win32
