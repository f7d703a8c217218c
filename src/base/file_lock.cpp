#include "base/file_lock.h"

namespace base {

const Error FileLock::kErrHeld = Error::sentinel("files: locked by another process");

FileLock::~FileLock() {
  if (file_ >= 0) detail::unlockFile(file_);
}

Error FileLock::lock(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!inner_.try_lock_until(deadline)) return Error::wrap(kErrHeld, "lock " + path_ + ": held in this process");
  if (depth_ > 0) {
    ++depth_;
    return {};
  }
  Error error;
  file_ = detail::lockFile(path_, deadline, error);
  if (file_ < 0) {
    inner_.unlock();
    return error;
  }
  depth_ = 1;
  return {};
}

void FileLock::unlock() {
  if (--depth_ == 0) {
    detail::unlockFile(file_);
    file_ = -1;
  }
  inner_.unlock();
}

}  // namespace base
