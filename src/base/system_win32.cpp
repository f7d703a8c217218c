/*
 * Asks the Win32 wide-character API about the environment, the executable, directories and local
 * time, and hands results back as UTF-8. Text passes through narrow on its way out, and
 * userConfigDir builds on getEnv.
 */
#include <windows.h>

#include <cstdio>

#include "base/system.h"
#include "base/text.h"

namespace base {

namespace {

std::string narrow(const wchar_t* text, size_t size) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), size));
}

}  // namespace

std::optional<std::string> getEnv(const char* name) {
  std::u16string wname = utf8ToUtf16(name);
  auto* wn = reinterpret_cast<const wchar_t*>(wname.c_str());
  // A size of 0 is ambiguous, so the last error is cleared first; a stale code cannot then pass
  // for a missing variable.
  SetLastError(ERROR_SUCCESS);
  DWORD need = GetEnvironmentVariableW(wn, nullptr, 0);
  if (need == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring buf(need, L'\0');
  // need counts the terminator but got does not: "abc" gives 4, then 3. A got of need or more
  // means the value grew between the calls.
  DWORD got = GetEnvironmentVariableW(wn, buf.data(), need);
  if (got == 0 || got >= need) return std::nullopt;
  return narrow(buf.data(), got);
}

std::optional<std::string> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A return equal to the buffer size means the path was cut, so the buffer doubles from 260 to
    // 520 and onward, ending once it has reached 32768.
    if (n < buf.size()) return narrow(buf.data(), n);
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> userConfigDir() {
  auto appdata = getEnv("APPDATA");
  if (!appdata || appdata->empty()) return std::nullopt;
  return appdata;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  while (n > 3 && (buf[n - 1] == L'\\' || buf[n - 1] == L'/')) --n;  // keep "C:\"
  return narrow(buf, n);
}

std::string localTimeStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

}  // namespace base
