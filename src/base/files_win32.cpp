// Files over CreateFileW/WriteFile so that UTF-16 paths work and nothing
// passes through the C runtime's text conversion.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "base/win32/system_error.h"
#include "base/win32/wide.h"

namespace base {

namespace {

// ERROR_SUCCESS or the code of the write that failed.
DWORD writeAll(HANDLE h, std::string_view bytes) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

class HandleWriter final : public Writer {
 public:
  explicit HandleWriter(DWORD which) : which_(which) {}
  // A failing standard stream has nowhere to report to.
  void write(std::string_view bytes) override { (void)writeAll(GetStdHandle(which_), bytes); }

 private:
  DWORD which_;
};

}  // namespace

// An owner that cares about the outcome calls close() itself.
File::~File() { (void)close(); }

void File::write(std::string_view bytes) {
  if (!handle_ || writeError_.failed()) return;
  if (DWORD code = writeAll(static_cast<HANDLE>(handle_), bytes); code != ERROR_SUCCESS)
    writeError_ = Error::make("write " + path_ + ": " + systemErrorText(code));
}

Error File::close() {
  if (!handle_) return {};
  HANDLE h = static_cast<HANDLE>(handle_);
  handle_ = nullptr;
  Error err = std::move(writeError_);
  writeError_ = {};
  if (!CloseHandle(h) && err.ok()) err = Error::make("close " + path_ + ": " + systemErrorText(GetLastError()));
  return err;
}

Result<std::unique_ptr<File>> createTruncate(const std::string& path) {
  std::u16string wide = utf8ToUtf16(path);
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::make("open " + path + ": " + systemErrorText(GetLastError()));
  return std::unique_ptr<File>(new File(h, path));
}

Writer& standardOutput() {
  static HandleWriter out(STD_OUTPUT_HANDLE);
  return out;
}

Writer& standardError() {
  static HandleWriter err(STD_ERROR_HANDLE);
  return err;
}

}  // namespace base

// ---- whole files and the atomic replace -----------------------------------

namespace base {

namespace files_detail {
std::string randomDigits();
std::string tooLarge(const std::string& path, uint64_t maxBytes);
}  // namespace files_detail

namespace {

std::wstring widePath(const std::string& path) { return wide(path); }

std::string lastError() { return systemErrorText(GetLastError()); }

// `text` matching kErrNotFound, kErrHeld or kErrExists where the code says so.
Error fileError(DWORD code, std::string text) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Error::wrap(kErrNotFound, std::move(text));
  // Another program's open without read sharing, a lock on the bytes, or
  // an access check (also a file pending deletion).
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED)
    return Error::wrap(kErrHeld, std::move(text));
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Error::wrap(kErrExists, std::move(text));
  return Error::make(std::move(text));
}

}  // namespace

std::string dirName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // Keep the root of "C:\x" and "\x".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

Result<std::string> readFile(const std::string& path, uint64_t maxBytes) {
  HANDLE h = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return fileError(code, "open " + path + ": " + systemErrorText(code));
  }
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size)) {
    if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
      CloseHandle(h);
      return Error::wrap(kErrTooLarge, files_detail::tooLarge(path, maxBytes));
    }
    content.reserve(static_cast<size_t>(size.QuadPart));
  }
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = GetLastError();
      Error err = code == ERROR_LOCK_VIOLATION ? fileError(code, "read " + path + ": " + systemErrorText(code))
                                               : Error::make("read " + path + ": " + systemErrorText(code));
      CloseHandle(h);
      return err;
    }
    if (n == 0) break;
    // The size seen above may be stale: another program may be appending.
    if (n > maxBytes - content.size()) {
      CloseHandle(h);
      return Error::wrap(kErrTooLarge, files_detail::tooLarge(path, maxBytes));
    }
    content.append(buffer, n);
  }
  CloseHandle(h);
  return content;
}

Error makeDirectories(const std::string& dir) {
  DWORD attributes = GetFileAttributesW(widePath(dir).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return Error::make("mkdir " + dir + ": not a directory");
  }
  std::string parent = dirName(dir);
  if (parent != dir && parent != ".") TRY_ERR(makeDirectories(parent));
  // New folders under the user's profile inherit its owner-only access.
  if (!CreateDirectoryW(widePath(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Error::make("mkdir " + dir + ": " + lastError());
  return {};
}

namespace {

// Not in every SDK's headers (or only for newer _WIN32_WINNT): the
// FileRenameInfoEx class of Windows 10 1607 and its flags, with our own
// layout of FILE_RENAME_INFO's Flags form.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
struct RenameInfoEx {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;  // bytes, without the terminator
  WCHAR fileName[1];
};

// A scanner, indexer or backup tool holding the target for a moment.
bool transient(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// Older systems and some file systems do not know the class or the flags.
bool unsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames the open file over `target`; POSIX semantics let it replace a
// file others have open with delete sharing (our own readFile's flags).
bool renameByHandle(HANDLE h, const std::wstring& target) {
  std::vector<char> buffer(offsetof(RenameInfoEx, fileName) + (target.size() + 1) * sizeof(WCHAR));
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->rootDirectory = nullptr;
  info->fileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
  std::memcpy(info->fileName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
  return SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
}

}  // namespace

Error writeFileAtomic(const std::string& path, std::string_view bytes, std::string_view tempPrefix) {
  std::string dir = dirName(path);
  TRY_ERR(makeDirectories(dir));
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = joinPath(dir, std::string(tempPrefix) + files_detail::randomDigits());
    // DELETE access: the rename goes through this handle.
    h = CreateFileW(widePath(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      return Error::make("open " + temp + ": " + lastError());
  }
  if (h == INVALID_HANDLE_VALUE) return Error::make("open " + temp + ": " + lastError());
  auto fail = [&](std::string step) {
    Error err = Error::make(step + ": " + lastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(widePath(temp).c_str());
    return err;
  };
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return fail("write " + temp);
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(h)) return fail("sync " + temp);

  const std::wstring wideTemp = widePath(temp), wideTarget = widePath(path);
  const std::string renameStep = "rename " + temp + " " + path;
  // Windows refuses to replace a read-only file but not every emulation
  // does; the user set it to keep the file as it is, so refuse everywhere.
  DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    CloseHandle(h);
    DeleteFileW(wideTemp.c_str());
    return Error::make(renameStep + ": the file is read-only");
  }
  bool byHandle = true;
  DWORD waitMs = 10;
  // 10 + 20 + ... + 320 ms: long enough for a scan to let go, short enough
  // that a file held for good fails promptly.
  for (int attempt = 0;; ++attempt) {
    bool done = false;
    if (byHandle) {
      done = renameByHandle(h, wideTarget);
      if (done) {
        // Makes the new name durable, as MOVEFILE_WRITE_THROUGH does; the
        // file is in place already, so a failure here is not the caller's.
        (void)FlushFileBuffers(h);
        HANDLE closing = h;
        h = INVALID_HANDLE_VALUE;
        if (!CloseHandle(closing)) return Error::make("close " + path + ": " + lastError());
        return {};
      }
      if (unsupported(GetLastError())) {
        byHandle = false;
        HANDLE closing = h;
        h = INVALID_HANDLE_VALUE;
        if (!CloseHandle(closing)) return fail("close " + temp);
        --attempt;  // the fallback's first try is not a retry
        continue;
      }
    } else {
      done = MoveFileExW(wideTemp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      if (done) return {};
    }
    if (!transient(GetLastError()) || attempt >= 6) return fail(renameStep);
    Sleep(waitMs);
    waitMs *= 2;
  }
}

int removeLeftovers(const std::string& dir, std::string_view tempPrefix, std::chrono::seconds age) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(widePath(joinPath(dir, std::string(tempPrefix) + "*")).c_str(), FindExInfoBasic,
                                   &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
  const uint64_t before = ticks(nowTime) - uint64_t(age.count()) * 10'000'000;  // 100 ns units
  int removed = 0;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::string name = narrow(found.cFileName);
    // The pattern also matches short 8.3 names; only the long one counts.
    if (!std::string_view(name).starts_with(tempPrefix) || name.size() == tempPrefix.size()) continue;
    if (ticks(found.ftLastWriteTime) > before) continue;
    // One still being written is open without delete sharing: Windows refuses.
    if (DeleteFileW(widePath(joinPath(dir, name)).c_str())) ++removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}

Error renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name.
  if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD code = GetLastError();
  return fileError(code, "rename " + from + " " + to + ": " + systemErrorText(code));
}

bool exists(const std::string& path) {
  std::u16string wide = utf8ToUtf16(path);
  return GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str())) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace base
