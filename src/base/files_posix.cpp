#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

Writer& StandardOutput() {
  static FdWriter out(1);
  return out;
}

Writer& StandardError() {
  static FdWriter err(2);
  return err;
}

}  // namespace base
