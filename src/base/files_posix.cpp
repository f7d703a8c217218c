#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/files.h"

namespace base {

namespace {

int Fd(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

 private:
  int fd_;
};

}  // namespace

File::~File() { (void)Close(); }

void File::Write(std::string_view bytes) {
  if (handle_) WriteAll(Fd(handle_) - 1, bytes);
}

Error File::Close() {
  if (!handle_) return {};
  int fd = Fd(handle_) - 1;
  handle_ = nullptr;
  if (::close(fd) != 0) return Error::New(std::string("close: ") + std::strerror(errno));
  return {};
}

Result<std::unique_ptr<File>> CreateTruncate(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Error::New("open " + path + ": " + std::strerror(errno));
  // fd + 1 so that descriptor 0 is not mistaken for "closed".
  return std::unique_ptr<File>(new File(reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1)));
}

namespace {

std::string Reason(int err) { return std::strerror(err); }

// The random part of a temporary name: decimal digits, as unpredictable
// as the platform's entropy source makes them.
std::string RandomDigits() {
  thread_local std::mt19937 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(getpid())};
    return std::mt19937(seq);
  }();
  return std::to_string(gen());
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/'; }

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::New("open " + path + ": " + Reason(errno));
  std::string out;
  char buf[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Error::New("read " + path + ": " + Reason(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Error MkdirAll(const std::string& path, unsigned mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Error::New("mkdir " + path + ": not a directory");
  }
  std::string parent = DirName(path);
  if (parent != path && parent != ".") TRY_ERR(MkdirAll(parent, mode));
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Error::New("mkdir " + path + ": " + Reason(err));
  }
  return {};
}

Error WriteFileAtomic(const std::string& path, std::string_view content, std::string_view temp_prefix) {
  std::string dir = DirName(path);
  TRY_ERR(MkdirAll(dir, 0700));

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    temp = JoinPath(dir, std::string(temp_prefix) + RandomDigits());
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return Error::New("open " + temp + ": " + Reason(errno));

  auto abandon = [&](const std::string& step, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Error::New(step + " " + temp + ": " + Reason(err));
  };
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("write", errno);
    if (n == 0) return abandon("write", EIO);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return abandon("sync", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("close", errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error::New("rename " + temp + " " + path + ": " + Reason(err));
  }
  // Make the rename itself durable; a failure here loses nothing already
  // written, so it is not reported.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Writer& StandardOutput() {
  static FdWriter out(1);
  return out;
}

Writer& StandardError() {
  static FdWriter err(2);
  return err;
}

}  // namespace base
