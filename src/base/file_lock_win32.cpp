/*
 * Polls LockFileEx with immediate failure until the deadline, as the call itself takes no timeout;
 * the open handle, cast to an integer, is the hold that unlockFile ends.
 */
#include <windows.h>

#include <thread>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/win32/system_error.h"
#include "base/win32/wide.h"

namespace base::detail {

intptr_t lockFile(const std::string& path, std::chrono::steady_clock::time_point deadline, Error& error) {
  if (Error err = makeDirectories(dirName(path)); err.failed()) {
    error = err;
    return -1;
  }
  // Shared for all: the lock on its first byte is what excludes.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = Error::make("lock " + path + ": " + systemErrorText(GetLastError()));
    return -1;
  }
  for (auto wait = std::chrono::milliseconds(2);; wait = std::min(wait * 2, std::chrono::milliseconds(50))) {
    // The zeroed offset with a length of 1 selects byte 0, which may be locked even in an empty
    // file. unlockFile has to name the same range.
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return reinterpret_cast<intptr_t>(h);
    const DWORD code = GetLastError();
    // These two codes mean the byte is taken; any other ends the wait at once.
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      error = Error::make("lock " + path + ": " + systemErrorText(code));
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = Error::wrap(FileLock::kErrHeld, "lock " + path + ": held by another process");
      break;
    }
    std::this_thread::sleep_for(wait);
  }
  CloseHandle(h);
  return -1;
}

void unlockFile(intptr_t file) {
  HANDLE h = reinterpret_cast<HANDLE>(file);
  OVERLAPPED at{};
  // Closing alone would also drop the lock, but Windows does not promise how soon.
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
}

}  // namespace base::detail
