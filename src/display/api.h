// The seam between the display package and Windows: one virtual function per
// Windows function the package calls, with the Windows records passed as byte
// buffers of their documented sizes. The system binding (api_win32.cpp) is the
// product; tests install a simulated Windows. Every implementation must be
// safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/record.h"

namespace display {

// One instance of WMI's WmiMonitorBrightness class (root\WMI).
struct WmiBrightness {
  std::string instanceName;       // InstanceName, e.g. DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_0
  bool active = true;             // Active
  uint8_t currentBrightness = 0;  // CurrentBrightness
  std::vector<uint8_t> level;     // Level: the panel's supported levels
};

// Each function keeps the name of the Windows function it stands for.
// NOLINTBEGIN(readability-identifier-naming)
class Api {
 public:
  virtual ~Api() = default;

  // ---- user32: display devices and display configuration ----------------
  // `device` is a zero-terminated UTF-16 GDI name, or null for the adapters'
  // display sources. Non-zero on success, like the Windows call.
  virtual bool EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& displayDevice,
                                   uint32_t flags) = 0;
  // The three display-configuration calls return a Windows error code, 0 on success.
  virtual int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) = 0;
  // `paths` holds pathCount 72-byte records, `modes` modeCount 64-byte ones;
  // the counts are written back. No topology identifier is requested.
  virtual int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths, uint32_t& modeCount,
                                     base::Record& modes) = 0;
  // `packet` starts with a DISPLAYCONFIG_DEVICE_INFO_HEADER naming its type and size.
  virtual int32_t DisplayConfigGetDeviceInfo(base::Record& packet) = 0;

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------
  // Monitor handles (HMONITOR) and physical-monitor handles travel as integers
  // (the PHYSICAL_MONITOR record holds an 8-byte handle: 64-bit Windows only).
  // Enumerates the desktop's monitors with no device context and no clipping
  // rectangle; `callback` gets each HMONITOR and returns whether to go on.
  virtual bool EnumDisplayMonitors(const std::function<bool(uintptr_t monitor)>& callback) = 0;
  // `monitorInfoEx` is a MONITORINFOEXW of 104 bytes with its size field set.
  virtual bool GetMonitorInfoW(uintptr_t monitor, base::Record& monitorInfoEx) = 0;
  virtual bool GetNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t& count) = 0;
  // `physicalMonitors` holds `count` PHYSICAL_MONITOR records of 264 bytes.
  virtual bool GetPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t count, base::Record& physicalMonitors) = 0;
  virtual bool DestroyPhysicalMonitors(uint32_t count, base::Record& physicalMonitors) = 0;
  virtual bool GetVCPFeatureAndVCPFeatureReply(uintptr_t physicalMonitor, uint8_t code, uint32_t& codeType,
                                               uint32_t& current, uint32_t& maximum) = 0;
  virtual bool SetVCPFeature(uintptr_t physicalMonitor, uint8_t code, uint32_t value) = 0;
  virtual bool GetCapabilitiesStringLength(uintptr_t physicalMonitor, uint32_t& length) = 0;
  // `buffer` holds `length` bytes; the reply is ASCII, normally zero-terminated.
  virtual bool CapabilitiesRequestAndCapabilitiesReply(uintptr_t physicalMonitor, char* buffer, uint32_t length) = 0;

  // ---- user32: display modes ----------------------------------------------
  // `devMode` is a 220-byte DEVMODEW with its size field set; `modeIndex` may
  // be ENUM_CURRENT_SETTINGS (0xFFFFFFFF). Non-zero on success.
  virtual bool EnumDisplaySettingsW(const char16_t* device, uint32_t modeIndex, base::Record& devMode) = 0;
  // No window and no extra parameter. Returns a DISP_CHANGE_* code, 0 on success.
  virtual int32_t ChangeDisplaySettingsExW(const char16_t* device, const base::Record& devMode, uint32_t flags) = 0;

  // ---- gdi32: device contexts and gamma ramps -----------------------------
  // Device contexts travel as opaque handles, 0 for none. CreateDCW is always
  // called with no port and no mode record.
  virtual uintptr_t CreateDCW(const char16_t* driver, const char16_t* device) = 0;
  virtual bool DeleteDC(uintptr_t dc) = 0;
  // `ramp` is the 1536-byte red, green, blue ramp. Non-zero on success.
  virtual bool GetDeviceGammaRamp(uintptr_t dc, base::Record& ramp) = 0;
  virtual bool SetDeviceGammaRamp(uintptr_t dc, const base::Record& ramp) = 0;

  // ---- WMI and the LCD device: the built-in panel's backlight -------------
  // Narrow stand-ins for the COM calls: the binding initialises COM once on
  // the calling thread (multithreaded apartment) and bounds every WMI call by
  // a time-out. They block: background tasks only (or the probe's report).
  // Both return an HRESULT, 0 (S_OK) on success.
  // Every instance of WmiMonitorBrightness; a missing class or namespace fails.
  virtual int32_t WmiMonitorBrightness(std::vector<WmiBrightness>& instances) = 0;
  // WmiMonitorBrightnessMethods.WmiSetBrightness(Timeout, Brightness) on the
  // instance whose InstanceName is `instanceName`; `timeout` in seconds.
  virtual int32_t WmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness) = 0;
  // CreateFileW with OPEN_EXISTING and no template; the handle as an integer,
  // kInvalidFileHandle on failure.
  static constexpr uintptr_t kInvalidFileHandle = ~uintptr_t{0};
  virtual uintptr_t CreateFileW(const char16_t* name, uint32_t access, uint32_t share, uint32_t disposition) = 0;
  // `in` may be empty; `out` is the output buffer, `returned` the bytes written.
  virtual bool DeviceIoControl(uintptr_t device, uint32_t code, const base::Record& in, base::Record& out,
                               uint32_t& returned) = 0;
  virtual bool CloseHandle(uintptr_t handle) = 0;

  // ---- power and input state ----------------------------------------------
  // `lastInputInfo` is an 8-byte LASTINPUTINFO with cbSize set.
  virtual bool GetLastInputInfo(base::Record& lastInputInfo) = 0;
  virtual uint32_t GetTickCount() = 0;
  // No root key. The scheme identifier is allocated by Windows (opaque here)
  // and must be released with LocalFree. Both return a Windows error code.
  virtual uint32_t PowerGetActiveScheme(uintptr_t& scheme) = 0;
  // `subgroup` and `setting` are 16-byte GUIDs; `value` is written on success.
  virtual uint32_t PowerReadACValueIndex(uintptr_t scheme, const base::Record& subgroup, const base::Record& setting,
                                         uint32_t& value) = 0;
  // Returns 0 when the memory was freed, like the Windows call.
  virtual uintptr_t LocalFree(uintptr_t memory) = 0;
  virtual bool PostMessageW(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // The calling thread's last error, read right after the call that failed.
  virtual uint32_t GetLastError() = 0;
  // FormatMessageW from the system table: the text for an error code; empty
  // or a generic "Windows error N" when the system has none.
  virtual std::string FormatMessageW(uint32_t code) = 0;
};
// NOLINTEND(readability-identifier-naming)

// The Api every display operation uses: the system binding in the Windows
// build, a Windows with no displays in the native build, unless a test has
// installed another.
Api& currentApi();

// Installs `api` for the scope's life (tests). Not for concurrent use with
// display calls on other threads.
class ScopedApi {
 public:
  explicit ScopedApi(Api& api);
  ~ScopedApi();
  ScopedApi(const ScopedApi&) = delete;
  ScopedApi& operator=(const ScopedApi&) = delete;

 private:
  Api* previous_;
};

}  // namespace display
