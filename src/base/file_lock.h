// A lock between processes, on a file beside the data it guards: LockFileEx
// on Windows, flock elsewhere. The system lets go when a holder ends,
// however it ends, and it serialises processes of other users and logon
// sessions sharing the folder too (a portable install on a stick).
// Within a process the threads take turns, and the thread holding it may
// take it again: holds nest, and the outermost one's end lets go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "base/error.h"

namespace base {

class FileLock {
 public:
  // Another holder kept it past the wait.
  static const Error kErrHeld;

  explicit FileLock(std::string path) : path_(std::move(path)) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits at most `timeout` for the other holders. The lock file and its
  // folder are made when missing. Error: kErrHeld, or why the file cannot
  // be opened ("lock <path>: <reason>").
  Error lock(std::chrono::milliseconds timeout);
  // Ends one successful lock().
  void unlock();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  // The turns of this process's threads (a condition variable, not a timed
  // mutex: ThreadSanitizer cannot follow pthread_mutex_clocklock).
  std::mutex mu_;
  std::condition_variable free_;
  std::thread::id owner_;  // the thread holding it, while depth_ > 0
  int depth_ = 0;
  intptr_t file_ = -1;  // the locked file, while held
};

// Holds a FileLock for its scope; ok() tells whether it was taken.
class FileLockHold {
 public:
  FileLockHold(FileLock& lock, std::chrono::milliseconds timeout) : lock_(&lock), error_(lock.lock(timeout)) {}
  ~FileLockHold() {
    if (error_.ok()) lock_->unlock();
  }
  FileLockHold(const FileLockHold&) = delete;
  FileLockHold& operator=(const FileLockHold&) = delete;
  bool ok() const { return error_.ok(); }
  const Error& error() const { return error_; }

 private:
  FileLock* lock_;
  Error error_;
};

namespace detail {
// The file at `path` opened and locked, waiting until `deadline`; -1 with
// `error` set when it is not.
intptr_t lockFile(const std::string& path, std::chrono::steady_clock::time_point deadline, Error& error);
void unlockFile(intptr_t file);
}  // namespace detail

}  // namespace base
