// A simulated Windows behind display::Api and platform::BackdropApi, described per
// test in a few lines:
// display sources with state flags, the monitor devices on each source, and
// the display-configuration target each active source drives.
//
//   SimulatedWindows win;
//   win.addSource({.gdiName = R"(\\.\DISPLAY1)", .primary = true,
//                  .monitors = {{.interfacePath = R"(\\?\DISPLAY#DEL4321#...)"}},
//                  .target = SimTarget{.friendlyName = "DELL U2720Q", .outputTechnology = 10}});
//   display::ScopedApi use(win);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/api.h"
#include "platform/backdrop.h"

namespace support {

struct SimMonitorDevice {
  // The device-interface path Windows gives with EDD_GET_DEVICE_INTERFACE_NAME.
  std::string interfacePath;
  std::string description = "Generic PnP Monitor";
};

struct SimTarget {
  std::string friendlyName;
  uint32_t outputTechnology = 5;  // HDMI
  uint32_t preferredWidth = 1920;
  uint32_t preferredHeight = 1080;
  bool nameFails = false;       // DisplayConfigGetDeviceInfo for the target name fails
  bool preferredFails = false;  // ... for the preferred mode fails
  // Advanced colour (HDR) on or off; none: the query fails, as under Wine 8.
  std::optional<bool> hdr;
  bool hdrSupported = true;
  std::optional<uint32_t> sdrWhiteLevel;  // thousandths of 80 nits; none: the query fails
};

struct SimSource {
  std::string gdiName;  // \\.\DISPLAYn
  std::string adapterString = "Simulated Graphics Adapter";
  bool attached = true;  // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
  bool primary = false;  // DISPLAY_DEVICE_PRIMARY_DEVICE
  std::vector<SimMonitorDevice> monitors;
  std::optional<SimTarget> target;  // an active display-configuration path
};

class SimulatedWindows : public display::Api, public platform::BackdropApi {
 public:
  // Returns the source's index (also its display-configuration source id).
  size_t addSource(SimSource source);
  SimSource& source(size_t index) { return sources_.at(index); }

  // Status codes the configuration calls answer with (0 = success).
  int32_t bufferSizesStatus = 0;
  int32_t queryStatus = 0;
  int32_t sourceNameStatus = 0;

  // Counts of calls, for tests that assert a call did not happen.
  int enumCalls = 0;

  // ---- user32: display devices and display configuration ----------------
  bool EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& displayDevice,
                           uint32_t flags) override;
  int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) override;
  int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths, uint32_t& modeCount,
                             base::Record& modes) override;
  int32_t DisplayConfigGetDeviceInfo(base::Record& packet) override;

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------
  // Desktop monitors (HMONITOR) and the physical monitors behind each:
  //
  //   win.addDisplayMonitor({.device = R"(\\.\DISPLAY1)",
  //                          .physical = {{.vcp = {{0x10, {.current = 40, .maximum = 100}}},
  //                                        .capabilities = "(vcp(10 60(11 0F)))"}}});
  struct SimVCP {
    uint32_t current = 0;
    uint32_t maximum = 100;
    bool fails = false;  // the monitor does not answer this code
    // What the monitor keeps of a written value (a monitor that rounds or
    // clamps); null keeps the value as written.
    std::function<uint32_t(uint32_t written)> stores;
  };
  struct SimPhysicalMonitor {
    std::string description = "Generic PnP Monitor";
    std::map<uint8_t, SimVCP> vcp;               // codes not listed do not answer
    std::string capabilities;                    // the reply, written as given (no zero byte added)
    bool capabilitiesTerminated = true;          // the reply ends with a zero byte
    std::optional<uint32_t> capabilitiesLength;  // the reported length, when not the reply's
    bool capabilitiesFails = false;
    bool writesFail = false;
  };
  struct SimDisplayMonitor {
    std::string device;  // szDevice, the GDI name of its source
    std::vector<SimPhysicalMonitor> physical;
    bool infoFails = false;                 // GetMonitorInfoW fails
    bool countFails = false;                // GetNumberOfPhysicalMonitorsFromHMONITOR fails
    std::optional<uint32_t> reportedCount;  // the count it reports, when not physical.size()
    bool physicalFails = false;             // GetPhysicalMonitorsFromHMONITOR fails
  };
  // Returns the monitor's handle.
  uintptr_t addDisplayMonitor(SimDisplayMonitor monitor);
  SimPhysicalMonitor& physical(size_t display, size_t index) { return displays_.at(display).physical.at(index); }
  // Physical-monitor handles handed out and not yet destroyed.
  size_t openPhysicalHandles();
  // Counts of calls, for tests that assert an exchange did or did not happen.
  int enumMonitorCalls = 0;
  int destroyCalls = 0;
  int vcpReads = 0;
  int vcpWrites = 0;
  int capabilitiesRequests = 0;

  bool EnumDisplayMonitors(const std::function<bool(uintptr_t monitor)>& callback) override;
  bool GetMonitorInfoW(uintptr_t monitor, base::Record& monitorInfoEx) override;
  bool GetNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t& count) override;
  bool GetPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t count, base::Record& physicalMonitors) override;
  bool DestroyPhysicalMonitors(uint32_t count, base::Record& physicalMonitors) override;
  bool GetVCPFeatureAndVCPFeatureReply(uintptr_t physicalMonitor, uint8_t code, uint32_t& codeType, uint32_t& current,
                                       uint32_t& maximum) override;
  bool SetVCPFeature(uintptr_t physicalMonitor, uint8_t code, uint32_t value) override;
  bool GetCapabilitiesStringLength(uintptr_t physicalMonitor, uint32_t& length) override;
  bool CapabilitiesRequestAndCapabilitiesReply(uintptr_t physicalMonitor, char* buffer, uint32_t length) override;

 private:
  SimDisplayMonitor* displayFor(uintptr_t monitor);
  SimPhysicalMonitor* physicalFor(uintptr_t handle);
  std::vector<SimDisplayMonitor> displays_;
  std::map<uintptr_t, std::pair<size_t, size_t>> physicalHandles_;  // handle → (display, index)
  uintptr_t nextPhysicalHandle_ = 0x5000;

 public:
  // ---- user32: display modes ----------------------------------------------
  struct SimMode {
    uint32_t width = 1920, height = 1080, rate = 60;
    uint32_t bitsPerPel = 32;
    bool interlaced = false;
    uint32_t fixedOutput = 0;  // DMDFO_*: tells apart records of one size and rate
  };
  struct ModeList {
    std::vector<SimMode> modes;         // in the order Windows lists them
    std::optional<SimMode> current;     // none: ENUM_CURRENT_SETTINGS fails
    int32_t changeResult = 0;           // what ChangeDisplaySettingsExW answers
    std::vector<base::Record> applied;  // records handed to ChangeDisplaySettingsExW
    std::vector<uint32_t> appliedFlags;
    std::optional<SimMode> stored;  // the display's setting, from changes with CDS_UPDATEREGISTRY
    // Runs inside a successful change before it returns, as Windows sends
    // WM_DISPLAYCHANGE to the caller's windows meanwhile.
    std::function<void()> duringChange;
  };
  // By GDI name; a name without a list enumerates nothing.
  std::map<std::string, ModeList> modeLists;

  bool EnumDisplaySettingsW(const char16_t* device, uint32_t modeIndex, base::Record& devMode) override;
  int32_t ChangeDisplaySettingsExW(const char16_t* device, const base::Record& devMode, uint32_t flags) override;

  // ---- gdi32: device contexts and gamma ramps -----------------------------
  using Ramp = std::vector<uint16_t>;  // 768 entries: red, green, blue
  // Whether the display takes a ramp; none accepts every ramp.
  using GammaRule = std::function<bool(const Ramp&)>;
  struct Gamma {
    Ramp ramp = linearRamp();  // what the card has loaded
    bool noContext = false;    // CreateDCW fails
    bool readFails = false;
    bool loadFails = false;  // every load refused, whatever the rule
    GammaRule accepts;
    int reads = 0;
    int loads = 0;  // SetDeviceGammaRamp calls, accepted or not
  };
  // By GDI name; a name without an entry has no device context.
  std::map<std::string, Gamma> gamma;
  int openContexts();  // contexts created and not yet deleted

  // The ramp a calibration-free card loads: entry i of each channel is i × 257.
  static Ramp linearRamp();
  // Refuses ramps whose dimmest channel peaks below s of full scale
  // (truncation aside), as Windows refuses ramps far from normal.
  static GammaRule refuseDimmerThan(double s);

  uintptr_t CreateDCW(const char16_t* driver, const char16_t* device) override;
  bool DeleteDC(uintptr_t dc) override;
  bool GetDeviceGammaRamp(uintptr_t dc, base::Record& ramp) override;
  bool SetDeviceGammaRamp(uintptr_t dc, const base::Record& ramp) override;

 private:
  Gamma* gammaOf(uintptr_t dc);                // the display behind an open context, or null
  std::map<uintptr_t, std::string> contexts_;  // open device contexts by handle: GDI name
  uintptr_t nextContext_ = 0x1000;

 public:
  // ---- power and input state ----------------------------------------------
  struct Posted {
    uintptr_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  struct Power {
    uint32_t tickCount = 0;
    std::optional<uint32_t> lastInput = 0u;  // tick of the last input; none: the call fails
    uint32_t schemeStatus = 0;               // PowerGetActiveScheme's answer
    std::optional<uint32_t> acTimeout = 0u;  // display time-out on mains; none: the read fails
    uint32_t dcTimeout = 0;                  // on battery; never to be consulted
    int schemesHandedOut = 0;
    int schemesFreed = 0;
    uint32_t postError = 0;  // non-zero: PostMessageW fails with it
    std::vector<Posted> posted;
  };
  Power power;

  bool GetLastInputInfo(base::Record& lastInputInfo) override;
  uint32_t GetTickCount() override;
  uint32_t PowerGetActiveScheme(uintptr_t& scheme) override;
  uint32_t PowerReadACValueIndex(uintptr_t scheme, const base::Record& subgroup, const base::Record& setting,
                                 uint32_t& value) override;
  uintptr_t LocalFree(uintptr_t memory) override;
  bool PostMessageW(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  uint32_t GetLastError() override;
  std::string FormatMessageW(uint32_t code) override;
  // The calling thread's last error, as a failing call leaves it.
  static void setLastError(uint32_t error);

 public:
  // ---- WMI and the LCD device: the built-in panel's backlight -------------
  // WMI's brightness instances and the \\.\LCD device, absent unless a test
  // gives them:
  //
  //   win.wmi = {.status = 0, .instances = {{.instanceName = R"(DISPLAY\BOE0812\4&1&UID1_0)",
  //                                          .currentBrightness = 60, .level = {0, 10, 20, ...}}}};
  //   win.lcd = {.present = true, .supported = {0, 50, 100}, .ac = 50};
  static constexpr int32_t kWbemInvalidClass = static_cast<int32_t>(0x80041010);  // WBEM_E_INVALID_CLASS
  struct SimWmiSet {
    std::string instanceName;
    uint32_t timeout;
    uint8_t brightness;
    friend bool operator==(const SimWmiSet&, const SimWmiSet&) = default;
  };
  struct SimWmi {
    int32_t status = kWbemInvalidClass;  // WmiMonitorBrightness's answer; Wine's: no such class
    std::vector<display::WmiBrightness> instances;
    int32_t setStatus = 0;        // WmiSetBrightness's answer
    std::vector<SimWmiSet> sets;  // WmiSetBrightness calls, in order
    int queries = 0;
  };
  SimWmi wmi;
  struct SimLCD {
    bool present = false;            // CreateFileW of \\.\LCD succeeds
    std::vector<uint8_t> supported;  // empty: the supported-levels query fails
    uint8_t policy = 1;              // DISPLAYPOLICY_AC (1) or _DC (2): the power source in use
    uint8_t ac = 0, dc = 0;
    bool setFails = false;
    uint32_t error = 31;             // the last error a failing call leaves (ERROR_GEN_FAILURE)
    std::vector<base::Record> sets;  // DISPLAY_BRIGHTNESS records set, in order
    int opens = 0, openHandles = 0;
  };
  SimLCD lcd;

  int32_t WmiMonitorBrightness(std::vector<display::WmiBrightness>& instances) override;
  int32_t WmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness) override;
  uintptr_t CreateFileW(const char16_t* name, uint32_t access, uint32_t share, uint32_t disposition) override;
  bool DeviceIoControl(uintptr_t device, uint32_t code, const base::Record& in, base::Record& out,
                       uint32_t& returned) override;
  bool CloseHandle(uintptr_t handle) override;

 public:
  // ---- the desktop window manager, window regions, the registry -----------
  // One desktop whose windows are described by handle:
  //
  //   win.glass.windows[kFlyout] = {.dpi = 144};
  //   platform::ScopedBackdropApi useGlass(win);
  struct SimWindow {
    int32_t width = 360, height = 600;  // client area, device pixels
    bool clientRectFails = false;
    uint32_t dpi = 96;            // what GetDpiForWindow answers (0: missing or failed)
    int32_t setRegionResult = 1;  // what SetWindowRgn answers
    uintptr_t region = 0;         // the region the window owns
  };
  struct SimRegion {
    int32_t left, top, right, bottom, ellipseWidth, ellipseHeight;
    friend bool operator==(const SimRegion&, const SimRegion&) = default;
  };
  struct SimAttribute {
    uintptr_t window;
    uint32_t attribute;
    uint32_t value;
    friend bool operator==(const SimAttribute&, const SimAttribute&) = default;
  };
  struct SimMargins {
    uintptr_t window;
    int32_t left, right, top, bottom;
    friend bool operator==(const SimMargins&, const SimMargins&) = default;
  };
  struct SimAccent {
    uintptr_t window;
    int32_t attribute;
    uint32_t state, flags, tint, animation;
    uint64_t size;
    friend bool operator==(const SimAccent&, const SimAccent&) = default;
  };
  struct Glass {
    std::map<uintptr_t, SimWindow> windows;  // handles not listed are not windows
    int32_t compositionStatus = 0;           // DwmIsCompositionEnabled's HRESULT
    bool compositionEnabled = true;
    bool parametersFail = false;  // SystemParametersInfoW fails
    bool highContrast = false;
    bool personalizeKey = true;                       // the Personalize key exists
    std::optional<uint32_t> enableTransparency = 1u;  // none: the value is missing
    std::optional<uint32_t> build = 22631u;           // none: RtlGetVersion fails
    std::map<uint32_t, int32_t> attributeResults;     // DwmSetWindowAttribute's answer by attribute (default S_OK)
    bool hasCompositionAttribute = true;              // user32 exports SetWindowCompositionAttribute
    bool compositionAttributeResult = true;
    bool regionsFail = false;                // CreateRoundRectRgn fails
    uint32_t versionRecordSize = 0;          // the size RtlGetVersion was handed
    std::vector<SimAttribute> attributes;    // DwmSetWindowAttribute calls, in order
    std::vector<SimAccent> accents;          // SetWindowCompositionAttribute calls
    std::vector<SimMargins> extended;        // DwmExtendFrameIntoClientArea calls
    std::vector<SimRegion> created;          // CreateRoundRectRgn calls that made a region
    std::map<uintptr_t, SimRegion> regions;  // regions alive: not deleted, whoever owns them
    int deletes = 0;
    int openKeys = 0;  // registry keys opened and not closed
  };
  Glass glass;
  // Regions made and neither handed to a window nor deleted.
  size_t leakedRegions();

  int32_t DwmIsCompositionEnabled(bool& enabled) override;
  int32_t DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) override;
  int32_t DwmExtendFrameIntoClientArea(uintptr_t window, const base::Record& margins) override;
  bool SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) override;
  std::optional<bool> SetWindowCompositionAttribute(uintptr_t window, base::Record& data) override;
  bool GetClientRect(uintptr_t window, base::Record& rect) override;
  uint32_t GetDpiForWindow(uintptr_t window) override;
  int32_t SetWindowRgn(uintptr_t window, uintptr_t region, bool redraw) override;
  uintptr_t CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                               int32_t ellipseHeight) override;
  bool DeleteObject(uintptr_t object) override;
  int32_t RegOpenKeyExW(uintptr_t root, const char16_t* subKey, uint32_t options, uint32_t access,
                        uintptr_t& key) override;
  int32_t RegQueryValueExW(uintptr_t key, const char16_t* name, uint32_t& type, base::Record& data,
                           uint32_t& size) override;
  int32_t RegCloseKey(uintptr_t key) override;
  int32_t RtlGetVersion(base::Record& versionInfo) override;

 private:
  uintptr_t nextRegion_ = 0x7000;
  static constexpr uintptr_t kPersonalizeHandle = 0x9100;

 private:
  std::vector<size_t> activePaths() const;  // indices of sources with a target

  std::recursive_mutex mu_;
  std::vector<SimSource> sources_;
};

// The simulated adapter every source hangs off.
inline constexpr uint32_t kSimAdapterLow = 0x1234;
inline constexpr uint32_t kSimTargetIdBase = 0x100;

}  // namespace support
