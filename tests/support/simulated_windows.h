// A simulated Windows behind display::Api, described per test in a few lines:
// display sources with state flags, the monitor devices on each source, and
// the display-configuration target each active source drives.
//
//   SimulatedWindows win;
//   win.AddSource({.gdiName = R"(\\.\DISPLAY1)", .primary = true,
//                  .monitors = {{.interfacePath = R"(\\?\DISPLAY#DEL4321#...)"}},
//                  .target = SimTarget{.friendlyName = "DELL U2720Q", .outputTechnology = 10}});
//   display::ScopedApi use(win);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/api.h"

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
};

struct SimSource {
  std::string gdiName;                  // \\.\DISPLAYn
  std::string adapterString = "Simulated Graphics Adapter";
  bool attached = true;                 // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
  bool primary = false;                 // DISPLAY_DEVICE_PRIMARY_DEVICE
  std::vector<SimMonitorDevice> monitors;
  std::optional<SimTarget> target;      // an active display-configuration path
};

class SimulatedWindows : public display::Api {
 public:
  // Returns the source's index (also its display-configuration source id).
  size_t AddSource(SimSource source);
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

  // ---- user32: display modes ----------------------------------------------

  // ---- gdi32: device contexts and gamma ramps -----------------------------

  // ---- power and input state ----------------------------------------------

 private:
  std::vector<size_t> activePaths() const;  // indices of sources with a target

  std::recursive_mutex mu_;
  std::vector<SimSource> sources_;
};

// The simulated adapter every source hangs off.
inline constexpr uint32_t kSimAdapterLow = 0x1234;
inline constexpr uint32_t kSimTargetIdBase = 0x100;

}  // namespace support
