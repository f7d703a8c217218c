// Optional Windows functions, bound by name on first use from a library in
// the system directory only (never the executable's folder or PATH).
#pragma once

#include <windows.h>

namespace platform::win32 {

// Null when the library or the function is missing. Keep the answer in a
// function-local static: the library stays loaded for the process's life.
template <class Fn>
Fn* systemFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Running under Wine, whose ntdll alone exports wine_get_version: for the
// workarounds of Wine's own faults, which Windows must never take.
inline bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace platform::win32
