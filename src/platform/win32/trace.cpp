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
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return _wfopen(path, L"ab");
  }();
  return file;
}

}  // namespace

bool tracing() { return traceFile() != nullptr; }

void traceMark(const char* event, int64_t detail) {
  std::FILE* file = traceFile();
  if (!file) return;
  FILETIME now;
  // The wall clock, so that a script outside can compare with its own.
  GetSystemTimePreciseAsFileTime(&now);
  int64_t ticks = (int64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks;
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  if (detail < 0) {
    std::fprintf(file, "%lld %s\n", static_cast<long long>(ticks / 10), event);
  } else {
    std::fprintf(file, "%lld %s %lld\n", static_cast<long long>(ticks / 10), event, static_cast<long long>(detail));
  }
  std::fflush(file);
}

int64_t traceClock() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return count.QuadPart / frequency.QuadPart * 1000000 +
         count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace platform::win32
