// Logical displays attached to the desktop and their identities.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace display {

class DDC;
class DDCTransport;

// One logical display, a value copied freely.
struct Monitor {
  std::string name;
  // "VGA", "DVI", "HDMI", "DisplayPort", "内置" (built-in) or empty.
  std::string connection;
  int64_t nativeWidth = 0;
  int64_t nativeHeight = 0;
  // Identity at enumeration: "device:<interface path>" or "gdi:<GDI name>".
  std::string identity;
  // GDI device name of the display source, e.g. \\.\DISPLAY1.
  std::string handle;
  // Windows shows it in advanced colour (HDR), as read at enumeration.
  bool hdr = false;

  // `identity`, or deviceID() when it is empty.
  std::string id() const;
  // The identity of whatever display `handle` names now.
  std::string deviceID() const;
  // `handle` as the zero-terminated UTF-16 string the Windows calls take.
  std::u16string device() const;
  // Fails with "display: monitor identity changed; refresh displays" when the
  // GDI name now leads to another monitor. An empty `identity` always passes.
  base::Error checkIdentity() const;

  // ---- DDC/CI (ddc.cpp, ddc_transport.cpp) ----
  // Opens the monitor's DDC/CI channel. Blocking: call from a background task.
  base::Result<std::shared_ptr<DDC>> openDDC() const;
  // The transport to the one physical monitor behind this display.
  base::Result<std::unique_ptr<display::DDCTransport>> ddcTransport() const;
};

// The attached logical displays, primary first, then in Windows' order.
std::vector<Monitor> all();

struct TargetInfo {
  std::string name;
  std::string connection;
  int64_t width = 0;
  int64_t height = 0;
  bool hdr = false;  // advanced colour enabled; false also when the system does not say
};
// Friendly name, connection kind and native size of the display-configuration
// target whose source has GDI name `handle`; empty when none matches.
TargetInfo targetInfo(const std::string& handle);

// The advanced colour state of the target whose source has GDI name
// `handle`, for the report: each part none when the system does not say
// (Wine has no advanced colour).
struct AdvancedColour {
  std::optional<bool> supported;
  std::optional<bool> enabled;
  std::optional<double> sdrWhiteNits;  // the level SDR white is shown at in HDR
};
AdvancedColour advancedColour(const std::string& handle);

// The description of the first monitor device on the source, or empty.
std::string monitorString(const std::u16string& device);

// DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY → connection kind (empty when not one we name).
std::string outputTechnology(uint32_t technology);

}  // namespace display
