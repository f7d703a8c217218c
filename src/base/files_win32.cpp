// Files over CreateFileW/WriteFile so that UTF-16 paths work and nothing
// passes through the C runtime's text conversion.
#include <windows.h>

#include "base/files.h"
#include "base/text.h"
#include "base/win32/system_error.h"

namespace base {

namespace {

void WriteAll(HANDLE h, std::string_view bytes) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

class HandleWriter final : public Writer {
 public:
  explicit HandleWriter(DWORD which) : which_(which) {}
  void Write(std::string_view bytes) override { WriteAll(GetStdHandle(which_), bytes); }

 private:
  DWORD which_;
};

}  // namespace

File::~File() { (void)Close(); }

void File::Write(std::string_view bytes) {
  if (handle_) WriteAll(static_cast<HANDLE>(handle_), bytes);
}

Error File::Close() {
  if (!handle_) return {};
  HANDLE h = static_cast<HANDLE>(handle_);
  handle_ = nullptr;
  if (!CloseHandle(h)) return Error::New("close: " + SystemErrorText(GetLastError()));
  return {};
}

Result<std::unique_ptr<File>> CreateTruncate(const std::string& path) {
  std::u16string wide = Utf8ToUtf16(path);
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::New("open " + path + ": " + SystemErrorText(GetLastError()));
  return std::unique_ptr<File>(new File(h));
}

Writer& StandardOutput() {
  static HandleWriter out(STD_OUTPUT_HANDLE);
  return out;
}

Writer& StandardError() {
  static HandleWriter err(STD_ERROR_HANDLE);
  return err;
}

}  // namespace base
