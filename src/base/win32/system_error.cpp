/*
 * Looks up a Windows error code in the system message table and returns trimmed UTF-8 text, or a
 * numbered fallback when nothing usable comes back.
 */
#include "base/win32/system_error.h"

#include <windows.h>

#include "base/strings.h"
#include "base/text.h"

namespace base {

std::string systemErrorText(uint32_t code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    text = utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(buffer), n));
    // FormatMessageW allocated this buffer itself, so it is released here once its text is copied.
    LocalFree(buffer);
  }
  text = std::string(trimSpace(text));
  if (text.empty()) text = sprintf("Windows error %lu", static_cast<unsigned long>(code));
  return text;
}

}  // namespace base
