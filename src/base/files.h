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

// The process's standard output and error, unbuffered, as raw UTF-8 bytes.
Writer& StandardOutput();
Writer& StandardError();

}  // namespace base
