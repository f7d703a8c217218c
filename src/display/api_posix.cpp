// Natively there is no Windows: every call fails the way Windows reports
// "nothing there", so enumeration yields an empty list.
#include "display/api.h"

namespace display {

namespace {

// Callers only compare these with 0 for success.
constexpr int32_t kErrorNotSupported = 50;                                   // ERROR_NOT_SUPPORTED
constexpr int32_t kDispChangeFailed = -1;                                    // DISP_CHANGE_FAILED
// The cast is needed because the value does not fit a positive int32_t; as an HRESULT its top bit
// marks failure.
constexpr int32_t kWbemInvalidNamespace = static_cast<int32_t>(0x8004100E);  // WBEM_E_INVALID_NAMESPACE

// Keeps no state, so one object can serve every thread. Output parameters are left as the caller
// set them, so a caller must look at the return value before using them.
class NoWindows final : public Api {
 public:
  // Failing at index 0 is also how an enumeration ends, so a loop over the indexes stops at once.
  bool EnumDisplayDevicesW(const char16_t*, uint32_t, base::Record&, uint32_t) override { return false; }
  int32_t GetDisplayConfigBufferSizes(uint32_t, uint32_t&, uint32_t&) override { return kErrorNotSupported; }
  int32_t QueryDisplayConfig(uint32_t, uint32_t&, base::Record&, uint32_t&, base::Record&) override {
    return kErrorNotSupported;
  }
  int32_t DisplayConfigGetDeviceInfo(base::Record&) override { return kErrorNotSupported; }

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------
  bool EnumDisplayMonitors(const std::function<bool(uintptr_t)>&) override { return true; }
  bool GetMonitorInfoW(uintptr_t, base::Record&) override { return false; }
  bool GetNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t, uint32_t&) override { return false; }
  bool GetPhysicalMonitorsFromHMONITOR(uintptr_t, uint32_t, base::Record&) override { return false; }
  bool DestroyPhysicalMonitors(uint32_t, base::Record&) override { return false; }
  bool GetVCPFeatureAndVCPFeatureReply(uintptr_t, uint8_t, uint32_t&, uint32_t&, uint32_t&) override { return false; }
  bool SetVCPFeature(uintptr_t, uint8_t, uint32_t) override { return false; }
  bool GetCapabilitiesStringLength(uintptr_t, uint32_t&) override { return false; }
  bool CapabilitiesRequestAndCapabilitiesReply(uintptr_t, char*, uint32_t) override { return false; }

  // ---- user32: display modes ----------------------------------------------
  bool EnumDisplaySettingsW(const char16_t*, uint32_t, base::Record&) override { return false; }
  int32_t ChangeDisplaySettingsExW(const char16_t*, const base::Record&, uint32_t) override {
    return kDispChangeFailed;
  }

  // ---- gdi32: device contexts and gamma ramps -----------------------------
  uintptr_t CreateDCW(const char16_t*, const char16_t*) override { return 0; }
  bool DeleteDC(uintptr_t) override { return false; }
  bool GetDeviceGammaRamp(uintptr_t, base::Record&) override { return false; }
  bool SetDeviceGammaRamp(uintptr_t, const base::Record&) override { return false; }

  // ---- WMI and the LCD device: the built-in panel's backlight -------------
  int32_t WmiMonitorBrightness(std::vector<WmiBrightness>&) override { return kWbemInvalidNamespace; }
  // With the brightness query failing as well, findBacklights turns to the LCD device, whose open
  // fails below, and a built-in display ends up with a default Backlight.
  int32_t WmiSetBrightness(const std::string&, uint32_t, uint8_t) override { return kWbemInvalidNamespace; }
  // A failed open is all ones rather than 0, unlike the device context above; the LCD class in
  // backlight.cpp tests for exactly this value.
  uintptr_t CreateFileW(const char16_t*, uint32_t, uint32_t, uint32_t) override { return kInvalidFileHandle; }
  bool DeviceIoControl(uintptr_t, uint32_t, const base::Record&, base::Record&, uint32_t&) override { return false; }
  bool CloseHandle(uintptr_t) override { return false; }

  // ---- power and input state ----------------------------------------------
  bool GetLastInputInfo(base::Record&) override { return false; }
  uint32_t GetTickCount() override { return 0; }
  uint32_t PowerGetActiveScheme(uintptr_t&) override { return kErrorNotSupported; }
  uint32_t PowerReadACValueIndex(uintptr_t, const base::Record&, const base::Record&, uint32_t&) override {
    return kErrorNotSupported;
  }
  // Handing the memory back means it was not freed; only 0 reports success.
  uintptr_t LocalFree(uintptr_t memory) override { return memory; }
  bool PostMessageW(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return false; }
  // The same for whichever call failed, and it agrees with the text below, so error messages built
  // from the two stay consistent.
  uint32_t GetLastError() override { return kErrorNotSupported; }
  // Never empty, whatever the code.
  std::string FormatMessageW(uint32_t) override { return "The request is not supported."; }
};

}  // namespace

// Built on first use, which is thread-safe, and alive until the program ends, so the reference may
// be kept. currentApi falls back to it when no ScopedApi is in force.
Api& defaultApi() {
  static NoWindows api;
  return api;
}

}  // namespace display
