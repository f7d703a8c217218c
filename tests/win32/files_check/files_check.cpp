// Exercises base::writeFileAtomic against what Windows programs do to a file:
//   files_check save <path> <text> [<share> <holdMs>]
//       with <share> given, first starts a second process that opens <path>
//       for reading with that sharing (none, read, readwrite, all) and keeps it
//       open for <holdMs> ms; then saves <text> to <path>. Prints "saved" or
//       "error: <message>".
//   files_check hold <path> <share> <holdMs> [until-input]
//       the second process: prints "held" (or "error: ...") once it has the
//       file open, then holds it; with until-input it lets go early when a
//       line or the end comes on its standard input. Prints "released" once
//       the file is closed, which is when others can open it again (a killed
//       holder's handle goes only when the server has noticed its end).
//   files_check readonly <path>
//       sets the read-only attribute.
//   files_check read <path> <maxBytes>
//       base::readFile with that limit: prints "read <n> bytes" or the error.
//   files_check posix-rename <dir>
//       whether the system renames with POSIX semantics (Windows 10 1607 and
//       later; not every Wine): prints "supported" or "unsupported".
// Console program, so its output needs no redirection.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/win32/system_error.h"
#include "base/win32/wide.h"

namespace {

bool shareFlags(const std::string& name, DWORD& flags) {
  if (name == "none")
    flags = 0;
  else if (name == "read")
    flags = FILE_SHARE_READ;
  else if (name == "readwrite")
    flags = FILE_SHARE_READ | FILE_SHARE_WRITE;
  else if (name == "all")
    flags = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  else
    return false;
  return true;
}

// Returns at a line or the end of standard input (or when it cannot be read).
DWORD WINAPI readLine(void*) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char c = 0;
  DWORD n = 0;
  while (ReadFile(in, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
  }
  return 0;
}

int hold(const std::string& path, const std::string& share, DWORD ms, bool untilInput) {
  DWORD flags = 0;
  if (!shareFlags(share, flags)) return 2;
  HANDLE h = CreateFileW(base::wide(path).c_str(), GENERIC_READ, flags, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("error: %s\n", base::systemErrorText(GetLastError()).c_str());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  HANDLE reader = untilInput ? CreateThread(nullptr, 0, readLine, nullptr, 0, nullptr) : nullptr;
  if (reader) {
    WaitForSingleObject(reader, ms);
  } else {
    Sleep(ms);
  }
  CloseHandle(h);
  std::puts("released");
  std::fflush(stdout);
  // The reader may still wait on the input: the process ends it.
  ExitProcess(0);
}

// Starts "hold" in a child and waits for it to report; the child's handle
// is returned for the caller to wait on.
HANDLE startHolder(const std::string& path, const std::string& share, const std::string& ms) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" hold \"" + base::wide(path) + L"\" " + base::wide(share) +
                         L" " + base::wide(ms);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return nullptr;
  }
  CloseHandle(pi.hThread);
  std::string said;
  char c;
  DWORD n = 0;
  while (said.find('\n') == std::string::npos && ReadFile(readEnd, &c, 1, &n, nullptr) && n == 1) said += c;
  CloseHandle(readEnd);
  if (said.rfind("held", 0) != 0) {
    std::printf("holder: %s", said.c_str());
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return nullptr;
  }
  return pi.hProcess;
}

int save(const std::string& path, const std::string& text, const std::string& share, const std::string& ms) {
  HANDLE holder = nullptr;
  if (!share.empty()) {
    holder = startHolder(path, share, ms);
    if (!holder) return 2;
  }
  base::Error err = base::writeFileAtomic(path, text, ".settings-");
  if (err.failed()) {
    std::printf("error: %s\n", err.message().c_str());
  } else {
    std::puts("saved");
  }
  std::fflush(stdout);
  if (holder) {
    // Ends the hold early: the outcome is known.
    TerminateProcess(holder, 0);
    WaitForSingleObject(holder, INFINITE);
    CloseHandle(holder);
  }
  return err.failed() ? 1 : 0;
}

// Renames a scratch file in `dir` with FileRenameInfoEx.
int posixRename(const std::string& dir) {
  std::wstring from = base::wide(dir + "\\probe-from"), to = base::wide(dir + "\\probe-to");
  HANDLE h = CreateFileW(from.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  struct {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[MAX_PATH];
  } info{0x3, nullptr, static_cast<DWORD>(to.size() * sizeof(WCHAR)), {}};
  to.copy(info.fileName, MAX_PATH - 1);
  BOOL ok = SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), &info, sizeof info);
  CloseHandle(h);
  DeleteFileW(from.c_str());
  DeleteFileW(to.c_str());
  std::puts(ok ? "supported" : "unsupported");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(base::narrow(std::wstring_view(argv[i])));
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  if (mode == "hold" && args.size() == 4) return hold(args[1], args[2], std::stoul(args[3]), false);
  if (mode == "hold" && args.size() == 5 && args[4] == "until-input")
    return hold(args[1], args[2], std::stoul(args[3]), true);
  if (mode == "save" && args.size() == 3) return save(args[1], args[2], "", "");
  if (mode == "save" && args.size() == 5) return save(args[1], args[2], args[3], args[4]);
  if (mode == "read" && args.size() == 3) {
    auto text = base::readFile(args[1], std::stoull(args[2]));
    if (!text) {
      std::printf("error: %s\n", text.error().message().c_str());
      return 1;
    }
    std::printf("read %zu bytes\n", text->size());
    return 0;
  }
  if (mode == "posix-rename" && args.size() == 2) return posixRename(args[1]);
  if (mode == "readonly" && args.size() == 2) {
    if (SetFileAttributesW(base::wide(args[1]).c_str(), FILE_ATTRIBUTE_READONLY)) return 0;
    std::printf("error: %s\n", base::systemErrorText(GetLastError()).c_str());
    return 1;
  }
  return 2;
}
