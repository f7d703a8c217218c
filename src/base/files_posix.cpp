/*
 * Implements the file layer on POSIX descriptors, turning errno into Error values that wrap a
 * sentinel where callers need to tell cases apart. File keeps its first write error until close()
 * reports it, while the standard streams drop theirs. writeFileAtomic builds on makeDirectories
 * and joinPath: it fills a temporary file in the target's own directory, syncs it and renames it
 * into place. removeLeftovers later deletes such temporaries when a process ended before the
 * rename.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"

namespace base {

namespace {

// Returns the stored number as it is; File's methods subtract the 1 that createTruncate added.
int descriptorOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// 0 or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that takes nothing sets no errno and could repeat forever, so it counts as an I/O
    // error.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  // A failing standard stream has nowhere to report to.
  void write(std::string_view bytes) override { (void)writeAll(fd_, bytes); }

 private:
  int fd_;
};

}  // namespace

// An owner that cares about the outcome calls close() itself.
File::~File() { (void)close(); }

void File::write(std::string_view bytes) {
  if (!handle_ || writeError_.failed()) return;
  if (int code = writeAll(descriptorOf(handle_) - 1, bytes); code != 0)
    writeError_ = Error::make("write " + path_ + ": " + std::strerror(code));
}

Error File::close() {
  if (!handle_) return {};
  int fd = descriptorOf(handle_) - 1;
  // Cleared before the close, so a second call, such as the destructor's after an explicit
  // close(), returns success and never closes a reused descriptor number.
  handle_ = nullptr;
  Error err = std::move(writeError_);
  writeError_ = {};
  // A close failure is reported only when no write failed earlier, as the first error explains
  // more.
  if (::close(fd) != 0 && err.ok()) err = Error::make("close " + path_ + ": " + std::strerror(errno));
  return err;
}

Result<std::unique_ptr<File>> createTruncate(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error::make("open " + path + ": " + std::strerror(errno));
  // fd + 1 so that descriptor 0 is not mistaken for "closed".
  return std::unique_ptr<File>(new File(reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1), path));
}

Writer& standardOutput() {
  static FdWriter out(1);
  return out;
}

Writer& standardError() {
  static FdWriter err(2);
  return err;
}

}  // namespace base

// ---- whole files and the atomic replace -----------------------------------

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <ctime>

#include <string>

namespace base {

namespace files_detail {
std::string randomDigits();
std::string tooLarge(const std::string& path, uint64_t maxBytes);
}  // namespace files_detail

namespace {
std::string reason() { return std::strerror(errno); }

// The open's error, matching kErrNotFound or kErrHeld where it says so.
Error openError(const std::string& path) {
  // Saved first, because building the text may allocate and change errno.
  const int code = errno;
  std::string text = "open " + path + ": " + std::strerror(code);
  // ENOTDIR means a part of the path is a plain file, so nothing can exist below it.
  if (code == ENOENT || code == ENOTDIR) return Error::wrap(kErrNotFound, std::move(text));
  if (code == EACCES || code == EPERM || code == EBUSY) return Error::wrap(kErrHeld, std::move(text));
  return Error::make(std::move(text));
}
}  // namespace

std::string dirName(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

Result<std::string> readFile(const std::string& path, uint64_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return openError(path);
  std::string content;
  struct stat st;
  // Only a regular file's size is meaningful here; for anything else the loop below enforces the
  // limit alone.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
      ::close(fd);
      return Error::wrap(kErrTooLarge, files_detail::tooLarge(path, maxBytes));
    }
    content.reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = Error::make("read " + path + ": " + reason());
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    // The size seen above may be stale or absent (a device, a pipe).
    if (static_cast<uint64_t>(n) > maxBytes - content.size()) {
      ::close(fd);
      return Error::wrap(kErrTooLarge, files_detail::tooLarge(path, maxBytes));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

Error makeDirectories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Error::make("mkdir " + dir + ": not a directory");
  }
  std::string parent = dirName(dir);
  // Recursion creates the outermost missing folder first; it stops at a folder that exists, at "."
  // or at "/".
  if (parent != dir && parent != "." && parent != "/") TRY_ERR(makeDirectories(parent));
  // EEXIST is success: another process may have made the folder since the stat.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error::make("mkdir " + dir + ": " + reason());
  return {};
}

Error writeFileAtomic(const std::string& path, std::string_view bytes, std::string_view tempPrefix) {
  std::string dir = dirName(path);
  TRY_ERR(makeDirectories(dir));
  std::string temp;
  int fd = -1;
  // Only a name collision leads to another try with new digits; any other open error returns at
  // once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = joinPath(dir, std::string(tempPrefix) + files_detail::randomDigits());
    // O_EXCL refuses an existing name, so two writers never share a temporary file.
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Error::make("open " + temp + ": " + reason());
  }
  if (fd < 0) return Error::make("open " + temp + ": " + reason());
  auto fail = [&](std::string step) {
    // The text is built before the close and unlink, which could overwrite errno.
    Error err = Error::make(step + " " + temp + ": " + reason());
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The data must reach the disk before the rename, or a power cut could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) return fail("sync");
  int closing = fd;
  // Marks the descriptor as gone so that fail() does not close it a second time.
  fd = -1;
  if (::close(closing) != 0) return fail("close");
  // The temporary is in the same directory, and so normally on the same file system, which rename
  // needs to replace the target in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Error err = Error::make("rename " + temp + " " + path + ": " + reason());
    ::unlink(temp.c_str());
    return err;
  }
  return {};
}

int removeLeftovers(const std::string& dir, std::string_view tempPrefix, std::chrono::seconds age) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return 0;
  // With an age of 10 s at time 1000 the limit is 990: a file written at 990 goes, one written at
  // 991 stays.
  const time_t before = ::time(nullptr) - static_cast<time_t>(age.count());
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(tempPrefix) || name.size() == tempPrefix.size()) continue;
    const std::string path = joinPath(dir, std::string(name));
    struct stat st;
    // lstat does not follow links, so a symbolic link is skipped as not regular, whatever it
    // points to.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime > before) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

Error renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // A file system without the flag: look first, then rename.
  if (errno == EINVAL || errno == ENOSYS) {
    // Setting errno by hand sends a taken name through the same error mapping below as the flagged
    // rename.
    if (exists(to))
      errno = EEXIST;
    else if (::rename(from.c_str(), to.c_str()) == 0)
      return {};
  }
  const int code = errno;
  std::string text = "rename " + from + " " + to + ": " + std::strerror(code);
  if (code == EEXIST) return Error::wrap(kErrExists, std::move(text));
  if (code == ENOENT) return Error::wrap(kErrNotFound, std::move(text));
  return Error::make(std::move(text));
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace base
