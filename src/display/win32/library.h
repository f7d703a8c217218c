// Windows functions bound by name on first use, from libraries loaded from
// the system directory only (never the executable's folder or PATH), so a
// DLL planted beside vexo.exe is never picked up.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

namespace display::win32 {

class SystemLibrary {
 public:
  explicit constexpr SystemLibrary(const wchar_t* name) : name_(name) {}
  // Null when the library cannot be loaded.
  HMODULE get() {
    std::call_once(once_, [this] { module_ = LoadLibraryExW(name_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); });
    return module_;
  }

 private:
  const wchar_t* name_;
  std::once_flag once_;
  HMODULE module_ = nullptr;
};

// One function of a SystemLibrary; null when it is missing.
template <class Fn>
class Proc {
 public:
  constexpr Proc(SystemLibrary& library, const char* name) : library_(library), name_(name) {}
  Fn* get() {
    std::call_once(once_, [this] {
      if (HMODULE m = library_.get()) fn_ = reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(m, name_)));
    });
    return fn_;
  }

 private:
  SystemLibrary& library_;
  const char* name_;
  std::once_flag once_;
  Fn* fn_ = nullptr;
};

SystemLibrary& user32();
SystemLibrary& gdi32();
SystemLibrary& dxva2();
SystemLibrary& kernel32();
SystemLibrary& powrprof();

}  // namespace display::win32
