// The system binding of display::Api. Each function is resolved on first use;
// when it is missing the call fails the way the Windows call reports failure
// (FALSE, or ERROR_PROC_NOT_FOUND for the status-returning ones).
#include <windows.h>

#include "display/api.h"
#include "display/win32/library.h"

namespace display {

namespace win32 {
SystemLibrary& user32() {
  static SystemLibrary lib(L"user32.dll");
  return lib;
}
SystemLibrary& gdi32() {
  static SystemLibrary lib(L"gdi32.dll");
  return lib;
}
SystemLibrary& dxva2() {
  static SystemLibrary lib(L"dxva2.dll");
  return lib;
}
SystemLibrary& kernel32() {
  static SystemLibrary lib(L"kernel32.dll");
  return lib;
}
SystemLibrary& powrprof() {
  static SystemLibrary lib(L"powrprof.dll");
  return lib;
}
}  // namespace win32

namespace {

using win32::Proc;
constexpr int32_t kProcNotFound = ERROR_PROC_NOT_FOUND;

class SystemApi final : public Api {
 public:
  // ---- user32: display devices and display configuration ----------------
  bool EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& displayDevice,
                           uint32_t flags) override {
    static Proc<BOOL WINAPI(LPCWSTR, DWORD, void*, DWORD)> fn(win32::user32(), "EnumDisplayDevicesW");
    if (!fn.get()) return false;
    return fn.get()(reinterpret_cast<LPCWSTR>(device), index, displayDevice.data(), flags) != 0;
  }

  int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) override {
    static Proc<LONG WINAPI(UINT32, UINT32*, UINT32*)> fn(win32::user32(), "GetDisplayConfigBufferSizes");
    if (!fn.get()) return kProcNotFound;
    UINT32 paths = 0, modes = 0;
    LONG status = fn.get()(flags, &paths, &modes);
    pathCount = paths;
    modeCount = modes;
    return status;
  }

  int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths, uint32_t& modeCount,
                             base::Record& modes) override {
    static Proc<LONG WINAPI(UINT32, UINT32*, void*, UINT32*, void*, void*)> fn(win32::user32(), "QueryDisplayConfig");
    if (!fn.get()) return kProcNotFound;
    UINT32 p = pathCount, m = modeCount;
    LONG status = fn.get()(flags, &p, paths.data(), &m, modes.data(), nullptr);
    pathCount = p;
    modeCount = m;
    return status;
  }

  int32_t DisplayConfigGetDeviceInfo(base::Record& packet) override {
    static Proc<LONG WINAPI(void*)> fn(win32::user32(), "DisplayConfigGetDeviceInfo");
    if (!fn.get()) return kProcNotFound;
    return fn.get()(packet.data());
  }

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------

  // ---- user32: display modes ----------------------------------------------

  // ---- gdi32: device contexts and gamma ramps -----------------------------

  // ---- power and input state ----------------------------------------------
};

}  // namespace

Api& defaultApi() {
  static SystemApi api;
  return api;
}

}  // namespace display
