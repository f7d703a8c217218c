// Files and the standard streams, by UTF-8 path. The Windows build goes
// through the wide-character API so any path works.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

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

// The whole content of a file of at most `maxBytes` bytes. A larger one is
// refused from its size before any of it is read, and a file that grows past
// the limit (or reports no size) while being read is refused too. Error:
// "open <path>: <reason>", "read <path>: <reason>" or "read <path>: file too
// large (over <maxBytes> bytes)".
Result<std::string> readFile(const std::string& path, uint64_t maxBytes = std::numeric_limits<uint64_t>::max());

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
