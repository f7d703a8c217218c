#include "platform/win32/window_class.h"

#include <string>

#include "base/win32/system_error.h"

namespace platform::win32 {

base::Error registerWindowClass(const wchar_t* name, WNDPROC proc, std::string_view what, UINT style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  // No background brush and no class cursor: each window paints and picks
  // its cursor itself, or is never shown.
  if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return {};
  const DWORD code = GetLastError();
  return base::Error::make("platform: " + std::string(what) + ": " +
                           (code != ERROR_SUCCESS ? base::systemErrorText(code) : std::string("refused")));
}

}  // namespace platform::win32
