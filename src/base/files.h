// Files and the standard streams, by UTF-8 path. The Windows build goes
// through the wide-character API so any path works.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_lock.h"
#include "base/io.h"
#include "base/result.h"

namespace base {

class File : public Writer {
 public:
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // After a failed write the rest are skipped: close() reports it.
  void write(std::string_view bytes) override;
  // Flushes and closes; later writes are ignored. The first write error if
  // any ("write <path>: <reason>"), else the close's ("close <path>:
  // <reason>"). A second call returns success.
  Error close();

 private:
  friend Result<std::unique_ptr<File>> createTruncate(const std::string& path);
  File(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
  Error writeError_;
};

// Opens `path` for reading and writing, creating it (mode 0666 before the
// umask where modes exist) or truncating it. Error: "open <path>: <reason>".
Result<std::unique_ptr<File>> createTruncate(const std::string& path);

// Wrapped by the errors of readFile and renameNoReplace: nothing is at the
// path (or a folder on the way is missing).
extern const Error kErrNotFound;
// Wrapped by readFile's: the file is there but another program holds it
// without read sharing (or a lock on its bytes), or access is denied.
extern const Error kErrHeld;
// Wrapped by renameNoReplace's: something is at the new name already.
extern const Error kErrExists;
// Wrapped by readFile's: the file is larger than the caller accepts.
extern const Error kErrTooLarge;

// The whole content of a file of at most `maxBytes` bytes. A larger one is
// refused from its size before any of it is read, and a file that grows past
// the limit (or reports no size) while being read is refused too. Error:
// "open <path>: <reason>", "read <path>: <reason>" or "read <path>: file too
// large (over <maxBytes> bytes)".
Result<std::string> readFile(const std::string& path, uint64_t maxBytes = std::numeric_limits<uint64_t>::max());

// Renames `from` to `to` in one step unless something is at `to`. Error:
// "rename <from> <to>: <reason>".
Error renameNoReplace(const std::string& from, const std::string& to);

// Creates `dir` and any missing parents, new ones owner-only (0700 where
// modes exist). Error: "mkdir <dir>: <reason>".
Error makeDirectories(const std::string& dir);

// Replaces the file at `path` with `bytes` so that a reader sees the old or
// the new content, never a mix: a new owner-only temporary file named
// `tempPrefix` plus random digits in the same directory is written, flushed
// to the disk, closed and renamed over `path` in one step. The directory is
// created first (makeDirectories). No temporary file is left on any outcome;
// the error is that of the step that failed. On Windows the rename replaces
// a file others hold open with delete sharing where the system renames with
// POSIX semantics, is retried for about 0.6 s while the file is held without
// it, and refuses a read-only file.
Error writeFileAtomic(const std::string& path, std::string_view bytes, std::string_view tempPrefix);

// Removes the files in `dir` named `tempPrefix` plus anything that were last
// written at least `age` ago: the temporary files of writeFileAtomic that a
// process ended mid-way left behind (one being written now is younger).
// Returns how many went; a file that cannot be removed is left.
int removeLeftovers(const std::string& dir, std::string_view tempPrefix, std::chrono::seconds age);
// How old a temporary file must be to count as left over: a replace takes
// well under a second, even over a network share.
inline constexpr std::chrono::seconds kLeftoverAge{10};

// How long a save waits for another process holding the data folder's
// lock: a holder only reads and replaces a small file, so one that keeps it
// longer is stalled, and the save is put off meanwhile.
inline constexpr std::chrono::milliseconds kFolderLockWait{500};

// A file the program reads at start and later replaces whole (the settings,
// the screen-time history). One that was read but could not be used (too
// large, damaged) is never written over: the first replace moves it aside to
// "<path>.unreadable-<stamp>" (then "-2", "-3", ... when taken) and, while
// that fails, writes nothing, so the user's bytes survive. One that could
// not be read at all (another program holds it, an I/O error) is no damaged
// file: it is left as it is, replace writes nothing over it, and its owner
// reads it again until it can (pending()). Main thread only.
class DataFile {
 public:
  // The steps it takes, the system's unless a test stands in for them (a
  // file another program holds, a clock).
  struct Steps {
    std::function<Result<std::string>(const std::string& path, uint64_t maxBytes)> read = readFile;
    std::function<Error(const std::string& from, const std::string& to)> rename = renameNoReplace;
    std::function<void(std::chrono::milliseconds)> wait;  // sleeps when empty
    std::function<std::string()> stamp;                   // localTimeStamp when empty
    // The data folder's lock, which locked() holds: shared by the files in
    // it and by every process using the folder (other users and logon
    // sessions too); none: saves are not serialised.
    std::shared_ptr<FileLock> folderLock;
  };

  DataFile() = default;
  explicit DataFile(Steps steps) : steps_(std::move(steps)) {}

  // The content of `path`, nothing when no file is there (the quiet case).
  // A held file is tried again for about a quarter of a second (unless
  // `patient` is false: a later try in the main loop), as a backup tool or a
  // scan lets go quickly. A file too large is marked unusable; one that could
  // not be read is marked pending. Either is returned as the error. No lock
  // is needed: a replace is one rename, so a read sees one whole file.
  Result<std::optional<std::string>> read(const std::string& path, uint64_t maxBytes, bool patient = true);
  // One try at the content, changing nothing here: nothing when no file is
  // there, an error when it could not be read now.
  Result<std::optional<std::string>> peek(const std::string& path, uint64_t maxBytes) const;
  // The caller could not use what was read (not JSON, wrong types).
  void markUnusable() { unusable_ = true; }
  bool unusable() const { return unusable_; }
  // The file is there but has not been read yet: read it again before
  // anything replaces it.
  bool pending() const { return pending_; }

  // Runs `step` (a read, a merge and a replace) holding the folder's lock,
  // so that another process's read-and-replace never interleaves with it.
  // One kept by another holder past kFolderLockWait puts the save off:
  // `step` does not run and the error wraps kErrHeld (the next save tries
  // again). A lock file that cannot be made (a read-only folder)
  // guards nothing: `step` runs unlocked.
  Error locked(const std::function<Error()>& step);

  // writeFileAtomic, after moving an unusable file aside. When that move
  // fails nothing is written and its error is returned; the next call tries
  // again. A file gone in between needs no moving. While the file is
  // pending nothing is written (kErrHeld).
  Error replace(const std::string& path, std::string_view bytes, std::string_view tempPrefix);

  // Where the last replace moved the unusable file; empty once taken, so the
  // user hears of it once.
  std::string takeMovedTo() { return std::exchange(movedTo_, {}); }

 private:
  Steps steps_;
  bool unusable_ = false;
  bool pending_ = false;
  std::string movedTo_;
};

// Whether anything (file, directory, ...) whose status can be read is at
// `path`.
bool exists(const std::string& path);

// The directory part of a path ("." when there is none); both separators
// count on Windows.
std::string dirName(const std::string& path);
// `dir` joined with `name` by the platform's separator.
std::string joinPath(const std::string& dir, const std::string& name);

// The process's standard output and error, unbuffered, as raw UTF-8 bytes.
Writer& standardOutput();
Writer& standardError();

}  // namespace base
