// Files and the standard streams, by UTF-8 path. The Windows build goes
// through the wide-character API so any path works.
#pragma once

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

  void Write(std::string_view bytes) override;
  // Flushes and closes; later writes are ignored. Idempotent.
  Error Close();

 private:
  friend Result<std::unique_ptr<File>> CreateTruncate(const std::string& path);
  explicit File(void* handle) : handle_(handle) {}
  void* handle_;
};

// Opens `path` for reading and writing, creating it (mode 0666 before the
// umask where modes exist) or truncating it. Error: "open <path>: <reason>".
Result<std::unique_ptr<File>> CreateTruncate(const std::string& path);

// The whole file. Error: "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadFile(const std::string& path);

// Whether anything (file, directory, ...) can be found at `path`.
bool Exists(const std::string& path);

// Creates `path` and any missing parents; `mode` (e.g. 0700) where modes
// exist. An existing directory is no error. Error: "mkdir <path>: <reason>".
Error MkdirAll(const std::string& path, unsigned mode);

// Replaces the file at `path` in one step, so that a reader sees either the
// old or the new content, never a mix. The content goes first to a new file
// `temp_prefix` + random digits in the same directory (owner-only), which is
// written, flushed to the disk and closed, then renamed over `path`. The
// directory is created (owner-only) when missing. Whatever the outcome, no
// temporary file is left behind; a failure names the step that failed.
Error WriteFileAtomic(const std::string& path, std::string_view content, std::string_view temp_prefix);

// Paths, with the platform's separator ('\\' on Windows, where '/' is also
// taken as one).
bool IsPathSeparator(char c);
std::string JoinPath(std::string_view dir, std::string_view name);
// Everything before the last separator ("." when there is none).
std::string DirName(std::string_view path);

// The process's standard output and error, unbuffered, as raw UTF-8 bytes.
Writer& StandardOutput();
Writer& StandardError();

}  // namespace base
