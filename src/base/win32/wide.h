// UTF-8 <-> the wide strings of the Windows API (UTF-16 in wchar_t).
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace base {

inline std::wstring wide(std::string_view utf8) {
  std::u16string w = utf8ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

inline std::string narrow(std::wstring_view wide) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace base
