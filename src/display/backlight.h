// The built-in panel's own backlight: Windows' WMI brightness interface
// (root\WMI), else the \\.\LCD brightness IOCTLs. Everything here blocks on
// Windows (COM, WMI, a device): call it from background tasks only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "display/monitor.h"

namespace display {

// The panel's discrete levels and their percent. A level's percent is
// level × 100 / the highest level; a percent lands on the nearest level
// (the higher of two equally near).
class BacklightLevels {
 public:
  // Sorted and made unique; none given means every level 0–100.
  BacklightLevels() : BacklightLevels(std::vector<uint8_t>{}) {}
  explicit BacklightLevels(std::vector<uint8_t> levels);
  const std::vector<uint8_t>& levels() const { return levels_; }
  uint8_t highest() const { return levels_.back(); }
  double percent(uint8_t level) const;
  uint8_t nearest(double percent) const;

 private:
  std::vector<uint8_t> levels_;
};

enum class BacklightInterface { kNone, kWMI, kLCD };

// A found backlight and the level it had when it was read.
struct Backlight {
  // Not "interface": a macro of the Windows COM headers.
  BacklightInterface through = BacklightInterface::kNone;
  std::string instanceName;  // WMI's InstanceName; empty for the LCD device
  BacklightLevels levels;
  uint8_t level = 0;

  explicit operator bool() const { return through != BacklightInterface::kNone; }
  double percent() const { return levels.percent(level); }
};

// The backlight of `monitor` when its connection is built-in: the WMI
// instance matching its identity, else the LCD device; none otherwise. A
// display that is not built-in costs no Windows call.
Backlight findBacklight(const Monitor& monitor);
// The same for every monitor of an enumeration, in its order, asking WMI
// once and opening the LCD device at most once.
std::vector<Backlight> findBacklights(const std::vector<Monitor>& monitors);

// The level now, read again through the interface the backlight was found on.
base::Result<Backlight> readBacklight(const Backlight& backlight);

// Sets the level nearest `percent` and returns it (what a read-back should
// find). Fails with the interface's error text.
base::Result<uint8_t> setBacklight(const Backlight& backlight, double percent);

// The device instance ID a monitor's identity names, upper-cased:
// "device:\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988#{e6f07b5f-…}" gives
// "DISPLAY\BOE0812\4&2D2B9D0&0&UID265988"; empty when it names none.
std::string deviceInstanceID(const std::string& identity);
// Whether WMI's InstanceName (the device instance ID and "_<n>") names the
// monitor with `identity`. Case does not matter in either.
bool matchesInstance(const std::string& identity, const std::string& instanceName);

// "WMI, 11 levels, now 60%", "LCD, 101 levels, now 40%" or "none", for the
// diagnostics report.
std::string describe(const Backlight& backlight);

}  // namespace display
