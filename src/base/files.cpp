#include "base/files.h"

#include <iterator>
#include <random>
#include <thread>

#include "base/system.h"

namespace base {

const Error kErrNotFound = Error::sentinel("files: not found");
const Error kErrHeld = Error::sentinel("files: held by another program");
const Error kErrExists = Error::sentinel("files: the name is taken");
const Error kErrTooLarge = Error::sentinel("files: too large");

namespace files_detail {
// A random run of digits for temporary names.
std::string tooLarge(const std::string& path, uint64_t maxBytes) {
  return "read " + path + ": file too large (over " + std::to_string(maxBytes) + " bytes)";
}

std::string randomDigits() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::to_string(rng());
}
}  // namespace files_detail

namespace {

using std::chrono::milliseconds;

// 20 + 40 + 80 + 120 ms: a backup tool or a scan lets go within that, and
// start-up, which reads two files, waits no longer.
constexpr milliseconds kHeldWaits[] = {milliseconds(20), milliseconds(40), milliseconds(80), milliseconds(120)};

// Names tried for a file moved aside within one second: the stamp, then
// "-2" up to this.
constexpr int kAsideNames = 100;

}  // namespace

Result<std::optional<std::string>> DataFile::peek(const std::string& path, uint64_t maxBytes) const {
  Result<std::string> text = steps_.read(path, maxBytes);
  if (text) return std::optional<std::string>(std::move(*text));
  if (text.error().is(kErrNotFound)) return std::optional<std::string>();
  return text.error();
}

Error DataFile::locked(const std::function<Error()>& step) {
  if (!steps_.folderLock) return step();
  Error err = steps_.folderLock->lock(kFolderLockWait);
  if (err.is(FileLock::kErrHeld)) return Error::wrap(kErrHeld, "not saved: " + err.message());
  if (err.failed()) return step();  // no lock file to be had: nothing else can hold it either
  Error result = step();
  steps_.folderLock->unlock();
  return result;
}

Result<std::optional<std::string>> DataFile::read(const std::string& path, uint64_t maxBytes, bool patient) {
  for (size_t attempt = 0;; ++attempt) {
    Result<std::string> text = steps_.read(path, maxBytes);
    pending_ = false;
    if (text) return std::optional<std::string>(std::move(*text));
    Error err = text.error();
    if (err.is(kErrNotFound)) return std::optional<std::string>();
    if (err.is(kErrHeld) && patient && attempt < std::size(kHeldWaits)) {
      if (steps_.wait)
        steps_.wait(kHeldWaits[attempt]);
      else
        std::this_thread::sleep_for(kHeldWaits[attempt]);
      continue;
    }
    // Too large is a damaged file; anything else may be a good one that
    // could not be read this time.
    if (err.is(kErrTooLarge))
      unusable_ = true;
    else
      pending_ = true;
    return err;
  }
}

Error DataFile::replace(const std::string& path, std::string_view bytes, std::string_view tempPrefix) {
  if (pending_) return Error::wrap(kErrHeld, "not written: " + path + " could not be read yet");
  if (unusable_) {
    const std::string aside = path + ".unreadable-" + (steps_.stamp ? steps_.stamp() : localTimeStamp());
    std::string to;
    Error err;
    for (int n = 1; n <= kAsideNames; ++n) {
      to = n == 1 ? aside : aside + "-" + std::to_string(n);
      err = steps_.rename(path, to);
      if (!err.is(kErrExists)) break;
    }
    // Still held: the next replace tries again, and nothing is written over it.
    if (err.failed() && !err.is(kErrNotFound)) return err;
    unusable_ = false;
    if (err.ok()) movedTo_ = to;
  }
  return writeFileAtomic(path, bytes, tempPrefix);
}

}  // namespace base
