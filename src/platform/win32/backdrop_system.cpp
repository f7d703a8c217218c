// The system binding of BackdropApi. Each function is resolved by name on
// first use from its library in the system directory; a missing one fails
// the way the Windows call reports failure (E_NOTIMPL-like HRESULTs, FALSE,
// 0, ERROR_PROC_NOT_FOUND, STATUS_PROCEDURE_NOT_FOUND).
#include <windows.h>

#include <dwmapi.h>

#include <algorithm>
#include <cstring>

#include "platform/backdrop.h"
#include "platform/win32/system_function.h"

namespace platform {

namespace {

using win32::systemFunction;

// The top bit is set, so the cast makes the value negative, which is what FAILED() tests: a caller
// sees a missing export as an ordinary failed HRESULT.
constexpr int32_t kProcMissingResult = int32_t(0x8007007F);  // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)
constexpr int32_t kProcMissingStatus = int32_t(0xC000007A);  // STATUS_PROCEDURE_NOT_FOUND
constexpr int32_t kInvalidParameter = int32_t(0xC000000D);   // STATUS_INVALID_PARAMETER
// Records are passed to Windows as raw bytes, so their sizes must equal the SDK structs'. A
// mismatch stops the build here instead of letting a call read or write past a record.
static_assert(sizeof(HIGHCONTRASTW) == backdrop::high_contrast::kSize);
static_assert(sizeof(RECT) == backdrop::rect::kSize);
static_assert(sizeof(MARGINS) == backdrop::margins::kSize);
static_assert(sizeof(OSVERSIONINFOEXW) == backdrop::os_version::kSize);
static_assert(sizeof(void*) == 8, "the attribute record's layout is that of 64-bit Windows");

template <class H>
H asHandle(uintptr_t value) {
  // The interface carries handles as plain integers; this turns one back into its Windows type
  // without checking it, and 0 becomes a null handle.
  return reinterpret_cast<H>(value);
}

// Holds no data members. Each method keeps its resolved pointer in a function-local static, set
// once on the first call; a null result is kept too, so a missing export is not looked up again.
class SystemBackdropApi final : public BackdropApi {
 public:
  int32_t DwmIsCompositionEnabled(bool& enabled) override {
    static auto* fn = systemFunction<HRESULT WINAPI(BOOL*)>(L"dwmapi.dll", "DwmIsCompositionEnabled");
    enabled = false;
    if (!fn) return kProcMissingResult;
    // BOOL is four bytes wide and bool is one, so the call writes to a local instead of through
    // the reference.
    BOOL on = FALSE;
    HRESULT hr = fn(&on);
    enabled = on != FALSE;
    return hr;
  }
  int32_t DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) override {
    static auto* fn =
        systemFunction<HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD)>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (!fn) return kProcMissingResult;
    return fn(asHandle<HWND>(window), attribute, value.data(), DWORD(value.size()));
  }
  int32_t DwmExtendFrameIntoClientArea(uintptr_t window, const base::Record& margins) override {
    static auto* fn =
        systemFunction<HRESULT WINAPI(HWND, const MARGINS*)>(L"dwmapi.dll", "DwmExtendFrameIntoClientArea");
    // A record too short for MARGINS gets the same result as a missing function, before the copy
    // below could read past its end.
    if (!fn || margins.size() < sizeof(MARGINS)) return kProcMissingResult;
    MARGINS m{};
    std::memcpy(&m, margins.data(), sizeof m);
    return fn(asHandle<HWND>(window), &m);
  }

  bool SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) override {
    static auto* fn = systemFunction<BOOL WINAPI(UINT, UINT, PVOID, UINT)>(L"user32.dll", "SystemParametersInfoW");
    if (!fn) return false;
    return fn(action, param, data.data(), winIni) != FALSE;
  }
  // Three outcomes: nullopt when user32 has no such export, false when the call ran and failed,
  // true when it succeeded.
  std::optional<bool> SetWindowCompositionAttribute(uintptr_t window, base::Record& data) override {
    static auto* fn = systemFunction<BOOL WINAPI(HWND, void*)>(L"user32.dll", "SetWindowCompositionAttribute");
    if (!fn) return std::nullopt;
    return fn(asHandle<HWND>(window), data.data()) != FALSE;
  }
  bool GetClientRect(uintptr_t window, base::Record& rect) override {
    static auto* fn = systemFunction<BOOL WINAPI(HWND, LPRECT)>(L"user32.dll", "GetClientRect");
    // The call writes a whole RECT straight into the record, so a shorter one is refused first.
    if (!fn || rect.size() < backdrop::rect::kSize) return false;
    return fn(asHandle<HWND>(window), reinterpret_cast<LPRECT>(rect.data())) != FALSE;
  }
  uint32_t GetDpiForWindow(uintptr_t window) override {
    static auto* fn = systemFunction<UINT WINAPI(HWND)>(L"user32.dll", "GetDpiForWindow");
    if (!fn) return 0;
    return fn(asHandle<HWND>(window));
  }
  // After success the system owns the region and the caller must not delete it. On 0, a missing
  // function included, it still belongs to the caller.
  int32_t SetWindowRgn(uintptr_t window, uintptr_t region, bool redraw) override {
    static auto* fn = systemFunction<int WINAPI(HWND, HRGN, BOOL)>(L"user32.dll", "SetWindowRgn");
    if (!fn) return 0;
    return fn(asHandle<HWND>(window), asHandle<HRGN>(region), redraw ? TRUE : FALSE);
  }

  // A nonzero result is the caller's to release through DeleteObject, unless SetWindowRgn has
  // taken it.
  uintptr_t CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                               int32_t ellipseHeight) override {
    static auto* fn = systemFunction<HRGN WINAPI(int, int, int, int, int, int)>(L"gdi32.dll", "CreateRoundRectRgn");
    if (!fn) return 0;
    return reinterpret_cast<uintptr_t>(fn(left, top, right, bottom, ellipseWidth, ellipseHeight));
  }
  bool DeleteObject(uintptr_t object) override {
    static auto* fn = systemFunction<BOOL WINAPI(HGDIOBJ)>(L"gdi32.dll", "DeleteObject");
    if (!fn) return false;
    return fn(asHandle<HGDIOBJ>(object)) != FALSE;
  }

  int32_t RegOpenKeyExW(uintptr_t root, const char16_t* subKey, uint32_t options, uint32_t access,
                        uintptr_t& key) override {
    static auto* fn =
        systemFunction<LSTATUS WINAPI(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY)>(L"advapi32.dll", "RegOpenKeyExW");
    key = 0;
    if (!fn) return ERROR_PROC_NOT_FOUND;
    HKEY opened = nullptr;
    LSTATUS status = fn(asHandle<HKEY>(root), reinterpret_cast<LPCWSTR>(subKey), options, access, &opened);
    // The key is set on success alone, so a nonzero key is one that needs RegCloseKey; any failure
    // leaves 0.
    if (status == ERROR_SUCCESS) key = reinterpret_cast<uintptr_t>(opened);
    return status;
  }
  int32_t RegQueryValueExW(uintptr_t key, const char16_t* name, uint32_t& type, base::Record& data,
                           uint32_t& size) override {
    static auto* fn = systemFunction<LSTATUS WINAPI(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD)>(
        L"advapi32.dll", "RegQueryValueExW");
    if (!fn) return ERROR_PROC_NOT_FOUND;
    // The capacity offered is the smaller of the caller's size and the record's real length: size
    // 8 with a 4-byte record passes 4, so the registry cannot write past the buffer.
    DWORD t = 0, n = std::min<DWORD>(size, DWORD(data.size()));
    LSTATUS status = fn(asHandle<HKEY>(key), reinterpret_cast<LPCWSTR>(name), nullptr, &t, data.data(), &n);
    type = t;
    // Written back whatever the status: with ERROR_MORE_DATA it is the number of bytes the value
    // needs, which can exceed the record. A missing function leaves type and size as they came.
    size = n;
    return status;
  }
  int32_t RegCloseKey(uintptr_t key) override {
    static auto* fn = systemFunction<LSTATUS WINAPI(HKEY)>(L"advapi32.dll", "RegCloseKey");
    if (!fn) return ERROR_PROC_NOT_FOUND;
    return fn(asHandle<HKEY>(key));
  }

  int32_t RtlGetVersion(base::Record& versionInfo) override {
    static auto* fn = systemFunction<LONG WINAPI(void*)>(L"ntdll.dll", "RtlGetVersion");
    if (!fn) return kProcMissingStatus;
    // The system trusts the length stated inside the record, so that field must be filled in
    // before the call. One stating 284 bytes in a 276-byte buffer is refused here.
    if (versionInfo.size() < versionInfo.u32(backdrop::os_version::kCbSize)) return kInvalidParameter;
    return fn(versionInfo.data());
  }
};

}  // namespace

BackdropApi& defaultBackdropApi() {
  // Built on the first call, with initialisation that is thread-safe in C++. Every caller shares
  // this one object and must not delete it.
  static SystemBackdropApi api;
  return api;
}

}  // namespace platform
