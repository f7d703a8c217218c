// Natively there is no Windows: every call fails the way Windows reports
// "nothing there", so enumeration yields an empty list.
#include "display/api.h"

namespace display {

namespace {

constexpr int32_t kErrorNotSupported = 50;  // ERROR_NOT_SUPPORTED
constexpr int32_t kDispChangeFailed = -1;   // DISP_CHANGE_FAILED

class NoWindows final : public Api {
 public:
  bool enumDisplayDevicesW(const char16_t*, uint32_t, base::Record&, uint32_t) override { return false; }
  int32_t getDisplayConfigBufferSizes(uint32_t, uint32_t&, uint32_t&) override { return kErrorNotSupported; }
  int32_t queryDisplayConfig(uint32_t, uint32_t&, base::Record&, uint32_t&, base::Record&) override {
    return kErrorNotSupported;
  }
  int32_t displayConfigGetDeviceInfo(base::Record&) override { return kErrorNotSupported; }

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------
  bool enumDisplayMonitors(const std::function<bool(uintptr_t)>&) override { return true; }
  bool getMonitorInfoW(uintptr_t, base::Record&) override { return false; }
  bool getNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t, uint32_t&) override { return false; }
  bool getPhysicalMonitorsFromHMONITOR(uintptr_t, uint32_t, base::Record&) override { return false; }
  bool destroyPhysicalMonitors(uint32_t, base::Record&) override { return false; }
  bool getVCPFeatureAndVCPFeatureReply(uintptr_t, uint8_t, uint32_t&, uint32_t&, uint32_t&) override { return false; }
  bool setVCPFeature(uintptr_t, uint8_t, uint32_t) override { return false; }
  bool getCapabilitiesStringLength(uintptr_t, uint32_t&) override { return false; }
  bool capabilitiesRequestAndCapabilitiesReply(uintptr_t, char*, uint32_t) override { return false; }

  // ---- user32: display modes ----------------------------------------------
  bool enumDisplaySettingsW(const char16_t*, uint32_t, base::Record&) override { return false; }
  int32_t changeDisplaySettingsExW(const char16_t*, const base::Record&, uint32_t) override {
    return kDispChangeFailed;
  }

  // ---- gdi32: device contexts and gamma ramps -----------------------------
  uintptr_t createDCW(const char16_t*, const char16_t*) override { return 0; }
  bool deleteDC(uintptr_t) override { return false; }
  bool getDeviceGammaRamp(uintptr_t, base::Record&) override { return false; }
  bool setDeviceGammaRamp(uintptr_t, const base::Record&) override { return false; }

  // ---- power and input state ----------------------------------------------
  bool getLastInputInfo(base::Record&) override { return false; }
  uint32_t getTickCount() override { return 0; }
  uint32_t powerGetActiveScheme(uintptr_t&) override { return kErrorNotSupported; }
  uint32_t powerReadACValueIndex(uintptr_t, const base::Record&, const base::Record&, uint32_t&) override {
    return kErrorNotSupported;
  }
  uintptr_t localFree(uintptr_t memory) override { return memory; }
  bool postMessageW(uintptr_t, uint32_t, uintptr_t, intptr_t) override { return false; }
  uint32_t getLastError() override { return kErrorNotSupported; }
  std::string formatMessageW(uint32_t) override { return "The request is not supported."; }
};

}  // namespace

Api& defaultApi() {
  static NoWindows api;
  return api;
}

}  // namespace display
