/*
 * Appends trace lines to a file that is opened on first use and shared by all threads. Both
 * traceMark forms end in writeLine, which does nothing when there is no file.
 */
#include "base/trace.h"

#include <mutex>

#include "base/trace_system.h"

namespace base {

namespace {

std::FILE* traceFile() {
  // Initialised once even with several threads; a failed open is remembered too and not tried
  // again.
  static std::FILE* file = detail::openTraceFile();
  return file;
}

void writeLine(const char* event, const int64_t* details, size_t count) {
  std::FILE* file = traceFile();
  if (!file) return;
  // Taken before the lock, so waiting for another thread does not shift the time.
  int64_t now = detail::traceWallClock();
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::fprintf(file, "%lld %s", static_cast<long long>(now), event);
  for (size_t i = 0; i < count; ++i) std::fprintf(file, " %lld", static_cast<long long>(details[i]));
  std::fputc('\n', file);
  // Flushed line by line, so an outside reader sees each mark at once.
  std::fflush(file);
}

}  // namespace

bool tracing() { return traceFile() != nullptr; }

void traceMark(const char* event, int64_t detail) { writeLine(event, &detail, detail < 0 ? 0 : 1); }

void traceMark(const char* event, std::initializer_list<int64_t> details) {
  writeLine(event, details.begin(), details.size());
}

}  // namespace base
