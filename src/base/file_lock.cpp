/*
 * A hold passes two gates: free_ gives this process's threads their turns, then detail::lockFile
 * competes with other processes, both against one deadline. depth_ counts nested holds, and the
 * unlock() that brings it to 0 frees the file and wakes one waiter.
 */
#include "base/file_lock.h"

namespace base {

const Error FileLock::kErrHeld = Error::sentinel("files: locked by another process");

FileLock::~FileLock() {
  if (file_ >= 0) detail::unlockFile(file_);
}

Error FileLock::lock(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(mu_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return {};
  }
  if (!free_.wait_until(hold, deadline, [this] { return depth_ == 0; }))
    return Error::wrap(kErrHeld, "lock " + path_ + ": held in this process");
  // This thread's turn: the others wait while the file is locked.
  owner_ = self;
  depth_ = 1;
  // Waiting for the file must not block mu_: depth_ is already 1, so other threads stay on free_
  // and can still time out.
  hold.unlock();
  Error error;
  const intptr_t file = detail::lockFile(path_, deadline, error);
  hold.lock();
  if (file < 0) {
    depth_ = 0;
    owner_ = {};
    free_.notify_one();
    return error;
  }
  file_ = file;
  return {};
}

void FileLock::unlock() {
  std::lock_guard<std::mutex> hold(mu_);
  if (--depth_ > 0) return;
  detail::unlockFile(file_);
  file_ = -1;
  owner_ = {};
  free_.notify_one();
}

}  // namespace base
