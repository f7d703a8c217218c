// UTF-8 <-> the wide strings of the Windows API (UTF-16 in wchar_t).
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace base {

inline std::wstring Wide(std::string_view utf8) {
  std::u16string w = Utf8ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace base
