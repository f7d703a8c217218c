// Files over CreateFileW/WriteFile so that UTF-16 paths work and nothing
// passes through the C runtime's text conversion.
#include <windows.h>

#include <random>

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

namespace {

std::wstring Wide(const std::string& path) {
  std::u16string w = Utf8ToUtf16(path);
  return std::wstring(w.begin(), w.end());
}

std::string RandomDigits() {
  thread_local std::mt19937 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), static_cast<unsigned>(GetCurrentProcessId())};
    return std::mt19937(seq);
  }();
  return std::to_string(gen());
}

bool IsDirectory(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

Result<std::string> ReadFile(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::New("open " + path + ": " + SystemErrorText(GetLastError()));
  std::string out;
  char buf[64 * 1024];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      return Error::New("read " + path + ": " + SystemErrorText(err));
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  CloseHandle(h);
  return out;
}

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

Error MkdirAll(const std::string& path, unsigned) {
  std::wstring wide = Wide(path);
  if (IsDirectory(wide)) return {};
  std::string parent = DirName(path);
  if (parent != path && parent != ".") TRY_ERR(MkdirAll(parent, 0));
  if (!CreateDirectoryW(wide.c_str(), nullptr)) {
    DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS && IsDirectory(wide)) return {};
    return Error::New("mkdir " + path + ": " + SystemErrorText(err));
  }
  return {};
}

Error WriteFileAtomic(const std::string& path, std::string_view content, std::string_view temp_prefix) {
  std::string dir = DirName(path);
  TRY_ERR(MkdirAll(dir, 0700));

  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = 0;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    temp = JoinPath(dir, std::string(temp_prefix) + RandomDigits());
    h = CreateFileW(Wide(temp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    err = GetLastError();
    if (h != INVALID_HANDLE_VALUE || (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)) break;
  }
  if (h == INVALID_HANDLE_VALUE) return Error::New("open " + temp + ": " + SystemErrorText(err));

  std::wstring wtemp = Wide(temp);
  auto abandon = [&](const std::string& step, DWORD code) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(wtemp.c_str());
    return Error::New(step + " " + temp + ": " + SystemErrorText(code));
  };
  std::string_view rest = content;
  while (!rest.empty()) {
    DWORD chunk = rest.size() > (1u << 20) ? 1u << 20 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!WriteFile(h, rest.data(), chunk, &written, nullptr)) return abandon("write", GetLastError());
    if (written == 0) return abandon("write", ERROR_WRITE_FAULT);
    rest.remove_prefix(written);
  }
  if (!FlushFileBuffers(h)) return abandon("sync", GetLastError());
  BOOL closed = CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
  if (!closed) return abandon("close", GetLastError());
  if (!MoveFileExW(wtemp.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = GetLastError();
    DeleteFileW(wtemp.c_str());
    return Error::New("rename " + temp + " " + path + ": " + SystemErrorText(code));
  }
  return {};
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
