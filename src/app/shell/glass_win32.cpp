// The system binding of GlassApi. Each function is resolved by name on first
// use from its library in the system directory; a missing one fails the way
// the Windows call reports failure (E_NOTIMPL-like HRESULTs, FALSE, 0,
// ERROR_PROC_NOT_FOUND, STATUS_PROCEDURE_NOT_FOUND).
#include <windows.h>

#include <algorithm>

#include "app/shell/glass.h"
#include "display/win32/library.h"

namespace app {

namespace {

using display::win32::Proc;
using display::win32::SystemLibrary;

// Constructed on the first call and then shared by each function looked up in this library; C++
// makes that first construction thread-safe. The two accessors below work the same way.
SystemLibrary& dwmapi() {
  static SystemLibrary lib(L"dwmapi.dll");
  return lib;
}
SystemLibrary& advapi32() {
  static SystemLibrary lib(L"advapi32.dll");
  return lib;
}
SystemLibrary& ntdll() {
  static SystemLibrary lib(L"ntdll.dll");
  return lib;
}

// With the top bit set this is negative as an int32_t, so the sign tests in enableGlass take a
// missing function for a failed call.
constexpr int32_t kProcMissingResult = int32_t(0x8007007F);  // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)
constexpr int32_t kProcMissingStatus = int32_t(0xC000007A);  // STATUS_PROCEDURE_NOT_FOUND
constexpr int32_t kInvalidParameter = int32_t(0xC000000D);   // STATUS_INVALID_PARAMETER
// The glass code fills records by byte offset; these checks stop the build if a size there no
// longer matches the SDK's structure.
static_assert(sizeof(HIGHCONTRASTW) == glass::high_contrast::kSize);
static_assert(sizeof(RECT) == glass::rect::kSize);
static_assert(sizeof(OSVERSIONINFOEXW) == glass::os_version::kSize);
static_assert(sizeof(void*) == 8, "the attribute record's layout is that of 64-bit Windows");

// Turns the integer form back into a Windows handle type without changing its bits, so the
// sign-extended registry root arrives intact.
template <class H>
H asHandle(uintptr_t value) {
  return reinterpret_cast<H>(value);
}

// Keeps no state in the object: each method holds its looked-up function in a local static, so the
// lookup object is built once per process and reused. The methods convert between the interface's
// integers and Windows types, and turn BOOL results into bool.
class SystemGlassApi final : public GlassApi {
 public:
  int32_t DwmIsCompositionEnabled(bool& enabled) override {
    static Proc<HRESULT WINAPI(BOOL*)> fn(dwmapi(), "DwmIsCompositionEnabled");
    // Cleared before the lookup is tested, so the caller gets a defined value even when the
    // function is missing.
    enabled = false;
    if (!fn.get()) return kProcMissingResult;
    BOOL on = FALSE;
    HRESULT hr = fn.get()(&on);
    enabled = on != FALSE;
    return hr;
  }
  int32_t DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) override {
    static Proc<HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD)> fn(dwmapi(), "DwmSetWindowAttribute");
    if (!fn.get()) return kProcMissingResult;
    return fn.get()(asHandle<HWND>(window), attribute, value.data(), DWORD(value.size()));
  }

  bool SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) override {
    static Proc<BOOL WINAPI(UINT, UINT, PVOID, UINT)> fn(display::win32::user32(), "SystemParametersInfoW");
    if (!fn.get()) return false;
    return fn.get()(action, param, data.data(), winIni) != FALSE;
  }
  intptr_t GetWindowLongPtrW(uintptr_t window, int32_t index) override {
    static Proc<LONG_PTR WINAPI(HWND, int)> fn(display::win32::user32(), "GetWindowLongPtrW");
    // Zero carries no style bits, so enableGlass finds no kNoRedirectionBitmap and refuses the
    // glass.
    if (!fn.get()) return 0;
    return fn.get()(asHandle<HWND>(window), index);
  }
  std::optional<bool> SetWindowCompositionAttribute(uintptr_t window, base::Record& data) override {
    static Proc<BOOL WINAPI(HWND, void*)> fn(display::win32::user32(), "SetWindowCompositionAttribute");
    if (!fn.get()) return std::nullopt;
    return fn.get()(asHandle<HWND>(window), data.data()) != FALSE;
  }
  bool GetClientRect(uintptr_t window, base::Record& rect) override {
    static Proc<BOOL WINAPI(HWND, LPRECT)> fn(display::win32::user32(), "GetClientRect");
    // Windows writes a full 16-byte RECT through the pointer, so a shorter record is turned away
    // before the call.
    if (!fn.get() || rect.size() < glass::rect::kSize) return false;
    return fn.get()(asHandle<HWND>(window), reinterpret_cast<LPRECT>(rect.data())) != FALSE;
  }
  uint32_t GetDpiForWindow(uintptr_t window) override {
    static Proc<UINT WINAPI(HWND)> fn(display::win32::user32(), "GetDpiForWindow");
    if (!fn.get()) return 0;
    return fn.get()(asHandle<HWND>(window));
  }
  int32_t SetWindowRgn(uintptr_t window, uintptr_t region, bool redraw) override {
    static Proc<int WINAPI(HWND, HRGN, BOOL)> fn(display::win32::user32(), "SetWindowRgn");
    // Zero reads as a refusal: applyShape then still owns the region, deletes it and restores its
    // cache.
    if (!fn.get()) return 0;
    return fn.get()(asHandle<HWND>(window), asHandle<HRGN>(region), redraw ? TRUE : FALSE);
  }

  uintptr_t CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                               int32_t ellipseHeight) override {
    static Proc<HRGN WINAPI(int, int, int, int, int, int)> fn(display::win32::gdi32(), "CreateRoundRectRgn");
    if (!fn.get()) return 0;
    return reinterpret_cast<uintptr_t>(fn.get()(left, top, right, bottom, ellipseWidth, ellipseHeight));
  }
  bool DeleteObject(uintptr_t object) override {
    static Proc<BOOL WINAPI(HGDIOBJ)> fn(display::win32::gdi32(), "DeleteObject");
    if (!fn.get()) return false;
    return fn.get()(asHandle<HGDIOBJ>(object)) != FALSE;
  }

  int32_t RegOpenKeyExW(uintptr_t root, const char16_t* subKey, uint32_t options, uint32_t access,
                        uintptr_t& key) override {
    static Proc<LSTATUS WINAPI(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY)> fn(advapi32(), "RegOpenKeyExW");
    key = 0;
    if (!fn.get()) return ERROR_PROC_NOT_FOUND;
    HKEY opened = nullptr;
    LSTATUS status = fn.get()(asHandle<HKEY>(root), reinterpret_cast<LPCWSTR>(subKey), options, access, &opened);
    // The key is set on success alone; after any failure it stays 0 and there is nothing to close.
    if (status == ERROR_SUCCESS) key = reinterpret_cast<uintptr_t>(opened);
    return status;
  }
  int32_t RegQueryValueExW(uintptr_t key, const char16_t* name, uint32_t& type, base::Record& data,
                           uint32_t& size) override {
    static Proc<LSTATUS WINAPI(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD)> fn(advapi32(), "RegQueryValueExW");
    if (!fn.get()) return ERROR_PROC_NOT_FOUND;
    // The capacity passed on is the smaller of the caller's size and the record's real length, so
    // Windows cannot write past the record: a size of 8 with a 4-byte record becomes 4.
    DWORD t = 0, n = std::min<DWORD>(size, DWORD(data.size()));
    LSTATUS status = fn.get()(asHandle<HKEY>(key), reinterpret_cast<LPCWSTR>(name), nullptr, &t, data.data(), &n);
    type = t;
    // When the value does not fit, Windows reports the size it needs, which can exceed the record,
    // so callers must check the status before trusting size or data.
    size = n;
    return status;
  }
  int32_t RegCloseKey(uintptr_t key) override {
    static Proc<LSTATUS WINAPI(HKEY)> fn(advapi32(), "RegCloseKey");
    if (!fn.get()) return ERROR_PROC_NOT_FOUND;
    return fn.get()(asHandle<HKEY>(key));
  }

  int32_t RtlGetVersion(base::Record& versionInfo) override {
    static Proc<LONG WINAPI(void*)> fn(ntdll(), "RtlGetVersion");
    if (!fn.get()) return kProcMissingStatus;
    // Windows fills as many bytes as the record's own size field announces, so a record shorter
    // than that is refused: one of 100 bytes announcing 284 never reaches the call.
    if (versionInfo.size() < versionInfo.u32(glass::os_version::kCbSize)) return kInvalidParameter;
    return fn.get()(versionInfo.data());
  }
};

}  // namespace

// One instance serves the whole process and is built on first use; callers receive a reference and
// do not own it.
GlassApi& defaultGlassApi() {
  static SystemGlassApi api;
  return api;
}

}  // namespace app
