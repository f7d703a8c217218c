/*
 * Polls a non-blocking flock until the deadline, as flock itself takes no timeout; the returned
 * descriptor is the hold.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/file_lock.h"
#include "base/files.h"

namespace base::detail {

intptr_t lockFile(const std::string& path, std::chrono::steady_clock::time_point deadline, Error& error) {
  if (Error err = makeDirectories(dirName(path)); err.failed()) {
    error = err;
    return -1;
  }
  // A lock stays while any copy of the descriptor is open, so O_CLOEXEC keeps a launched program
  // from prolonging it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Error::make("lock " + path + ": " + std::strerror(errno));
    return -1;
  }
  // Sleeps run 2, 4, 8, 16, 32, then 50 ms. The deadline is checked after a try, so even a zero
  // timeout gets one.
  for (auto wait = std::chrono::milliseconds(2);; wait = std::min(wait * 2, std::chrono::milliseconds(50))) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = Error::make("lock " + path + ": " + std::strerror(errno));
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = Error::wrap(FileLock::kErrHeld, "lock " + path + ": held by another process");
      break;
    }
    std::this_thread::sleep_for(wait);
  }
  ::close(fd);
  return -1;
}

void unlockFile(intptr_t file) { ::close(static_cast<int>(file)); }  // closing lets go of the lock

}  // namespace base::detail
