/*
 * Finds, reads and sets the backlight of built-in panels through WMI or, when WMI lists no panel,
 * through the LCD device. findBacklights chooses the interface and records it in a Backlight
 * together with the supported levels; readBacklight and setBacklight then follow that choice
 * without searching again. Levels are the driver's own numbers, and BacklightLevels converts them
 * to and from percent. All system calls go through currentApi, and the device is opened afresh for
 * each operation.
 */
#include "display/backlight.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/strings.h"
#include "base/text.h"
#include "display/api.h"

namespace display {

namespace {

// winioctl.h / ntddvdeo.h: CTL_CODE(FILE_DEVICE_VIDEO, 0x125..0x127, METHOD_BUFFERED, FILE_ANY_ACCESS)
constexpr uint32_t kQuerySupportedBrightness = 0x00230494;  // IOCTL_VIDEO_QUERY_SUPPORTED_BRIGHTNESS
constexpr uint32_t kQueryDisplayBrightness = 0x00230498;    // IOCTL_VIDEO_QUERY_DISPLAY_BRIGHTNESS
constexpr uint32_t kSetDisplayBrightness = 0x0023049C;      // IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS
// DISPLAY_BRIGHTNESS: ucDisplayPolicy, ucACBrightness, ucDCBrightness.
constexpr size_t kDisplayBrightnessSize = 3;
constexpr uint8_t kPolicyDC = 2;    // DISPLAYPOLICY_DC
constexpr uint8_t kPolicyBoth = 3;  // DISPLAYPOLICY_BOTH
constexpr size_t kMaxLevels = 256;  // the supported-levels reply is one byte a level

constexpr uint32_t kGenericReadWrite = 0xC0000000;  // GENERIC_READ | GENERIC_WRITE
constexpr uint32_t kShareReadWrite = 3;             // FILE_SHARE_READ | FILE_SHARE_WRITE
constexpr uint32_t kOpenExisting = 3;               // OPEN_EXISTING
constexpr uint32_t kWmiSetTimeout = 0;              // seconds; 0 keeps the level until changed again

const char16_t kLCDPath[] = u"\\\\.\\LCD";

// Changes ASCII letters only, so the locale has no effect and other UTF-8 bytes pass unchanged.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The cast to unsigned prints the status in the usual HRESULT form: -2147217394 appears as
// 0x8004100E.
base::Error wmiError(const char* what, int32_t status) {
  return base::errorf("display: WMI %s failed (0x%08X)", what, static_cast<unsigned>(status));
}

// Must be called right after the failing call, as it reads the thread's last error, and does so
// before FormatMessageW can change it. In a return statement it runs before the LCD destructor
// closes the handle.
base::Error lcdError(Api& api, const char* what) {
  uint32_t code = api.GetLastError();
  std::string text = api.FormatMessageW(code);
  if (text.empty()) text = "the device did not answer";
  return base::errorf("display: LCD %s failed: %s (error %u)", what, text.c_str(), static_cast<unsigned>(code));
}

// The \\.\LCD device, closed on scope exit.
class LCD {
 public:
  // A failed open does not throw; test the object before calling control or current.
  explicit LCD(Api& api)
      : api_(api), handle_(api.CreateFileW(kLCDPath, kGenericReadWrite, kShareReadWrite, kOpenExisting)) {}
  ~LCD() {
    if (*this) api_.CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  LCD(const LCD&) = delete;
  LCD& operator=(const LCD&) = delete;
  explicit operator bool() const { return handle_ != Api::kInvalidFileHandle; }

  bool control(uint32_t code, const base::Record& in, base::Record& out, uint32_t& returned) {
    return api_.DeviceIoControl(handle_, code, in, out, returned);
  }
  // The DISPLAY_BRIGHTNESS now, or an empty record.
  base::Record current() {
    base::Record out(kDisplayBrightnessSize);
    uint32_t returned = 0;
    // A short reply counts as a failure, because activeLevel reads all three bytes unchecked.
    if (!control(kQueryDisplayBrightness, base::Record(0), out, returned) || returned < kDisplayBrightnessSize)
      return base::Record(0);
    return out;
  }

 private:
  Api& api_;
  uintptr_t handle_;
};

// The level of the power source the driver says is in use.
uint8_t activeLevel(const base::Record& brightness) {
  // Takes a full record: {2, 80, 40} gives the DC level 40, while any other policy, such as {3,
  // 80, 40}, gives the AC level 80.
  return brightness.data()[0] == kPolicyDC ? brightness.data()[2] : brightness.data()[1];
}

// The result points into instances, which must outlive it. Inactive instances are ignored, and
// null means that no panel matched.
const WmiBrightness* matchInstance(const std::vector<WmiBrightness>& instances, const std::string& identity) {
  std::vector<const WmiBrightness*> active;
  for (const WmiBrightness& w : instances)
    if (w.active) active.push_back(&w);
  for (const WmiBrightness* w : active)
    if (matchesInstance(identity, w->instanceName)) return w;
  // A display known only by its GDI name: the one panel WMI knows is its own.
  if (deviceInstanceID(identity).empty() && active.size() == 1) return active.front();
  return nullptr;
}

// Any step that fails yields a default Backlight, not an error.
Backlight findLCD(Api& api) {
  LCD lcd(api);
  if (!lcd) return {};
  base::Record levels(kMaxLevels);
  uint32_t returned = 0;
  if (!lcd.control(kQuerySupportedBrightness, base::Record(0), levels, returned) || returned == 0) return {};
  base::Record now = lcd.current();
  if (now.size() == 0) return {};
  // Only the bytes the driver wrote are levels; the rest of the buffer is not. The minimum keeps
  // the range inside the buffer whatever count is returned.
  std::vector<uint8_t> list(levels.data(), levels.data() + std::min<size_t>(returned, kMaxLevels));
  return Backlight{.through = BacklightInterface::kLCD, .levels = BacklightLevels(list), .level = activeLevel(now)};
}

}  // namespace

// Sorting first is what lets unique drop all duplicates: {50, 0, 100, 50} becomes {0, 50, 100}. An
// empty list becomes 0 to 100, so levels_ is never empty after construction and nearest can rely
// on front().
BacklightLevels::BacklightLevels(std::vector<uint8_t> levels) : levels_(std::move(levels)) {
  std::sort(levels_.begin(), levels_.end());
  levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
  if (levels_.empty())
    for (int i = 0; i <= 100; ++i) levels_.push_back(static_cast<uint8_t>(i));
}

double BacklightLevels::percent(uint8_t level) const {
  // A panel whose only level is 0 would otherwise divide by zero.
  if (highest() == 0) return 0;
  return level * 100.0 / highest();
}

// The percentage is of the highest level, not of the list's length. The levels ascend and the
// comparison accepts equality, so a tie goes to the brighter one: with {0, 50, 100}, 25% gives 50.
uint8_t BacklightLevels::nearest(double percent) const {
  double target = std::clamp(percent, 0.0, 100.0) * highest() / 100.0;
  uint8_t best = levels_.front();
  for (uint8_t level : levels_)
    if (std::fabs(level - target) <= std::fabs(best - target)) best = level;
  return best;
}

// Turns a device path into the form WMI uses:
// device:\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988#{...} gives
// DISPLAY\BOE0812\4&2D2B9D0&0&UID265988. An identity of any other shape gives an empty string,
// which callers take as "no device known".
std::string deviceInstanceID(const std::string& identity) {
  static const std::string kDevice = "device:";
  static const std::string kPrefix = "\\\\?\\";
  if (identity.compare(0, kDevice.size(), kDevice) != 0) return {};
  std::string path = identity.substr(kDevice.size());
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  path = path.substr(kPrefix.size());
  // The interface class GUID ends the path: "#{...}".
  size_t guid = path.rfind("#{");
  if (guid == std::string::npos || path.back() != '}') return {};
  path.resize(guid);
  if (path.empty()) return {};
  std::replace(path.begin(), path.end(), '#', '\\');
  return upper(path);
}

bool matchesInstance(const std::string& identity, const std::string& instanceName) {
  std::string id = deviceInstanceID(identity);
  if (id.empty()) return false;
  // WMI appends "_<n>", the instance's index under its device.
  size_t underscore = instanceName.rfind('_');
  if (underscore == std::string::npos || underscore + 1 == instanceName.size()) return false;
  for (size_t i = underscore + 1; i < instanceName.size(); ++i)
    if (instanceName[i] < '0' || instanceName[i] > '9') return false;
  // Both sides are in upper case, so a difference in letter case does not prevent a match.
  return upper(instanceName.substr(0, underscore)) == id;
}

// The result has one entry per monitor, so front() exists.
Backlight findBacklight(const Monitor& monitor) { return findBacklights({monitor}).front(); }

// Entry i belongs to monitors[i]; displays that are not built in keep a default Backlight. Without
// a built-in display nothing is asked of the system, which matters because the WMI calls block.
std::vector<Backlight> findBacklights(const std::vector<Monitor>& monitors) {
  std::vector<Backlight> found(monitors.size());
  bool builtIn = false;
  for (const Monitor& m : monitors) builtIn = builtIn || m.connection == "内置";
  if (!builtIn) return found;
  Api& api = currentApi();
  std::vector<WmiBrightness> instances;
  // An empty list counts like a failure, and both lead to the LCD device.
  bool wmi = api.WmiMonitorBrightness(instances) == 0 && !instances.empty();
  std::optional<Backlight> lcd;
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].connection != "内置") continue;
    if (wmi) {
      // WMI knows the panels; one it does not list has no backlight of its own.
      if (const WmiBrightness* w = matchInstance(instances, monitors[i].id()))
        found[i] = Backlight{.through = BacklightInterface::kWMI,
                             .instanceName = w->instanceName,
                             .levels = BacklightLevels(w->level),
                             .level = w->currentBrightness};
      continue;
    }
    // The optional also remembers a failed search, so the device is tried at most once per call.
    // Its path names no particular panel, so all built-in displays share the result.
    if (!lcd) lcd = findLCD(api);
    found[i] = *lcd;
  }
  return found;
}

// Returns a copy in which only the level is new; the interface, instance name and supported levels
// stay as findBacklights recorded them.
base::Result<Backlight> readBacklight(const Backlight& backlight) {
  Api& api = currentApi();
  Backlight now = backlight;
  switch (backlight.through) {
    case BacklightInterface::kNone: return base::Error::make("display: no backlight");
    case BacklightInterface::kWMI: {
      std::vector<WmiBrightness> instances;
      if (int32_t status = api.WmiMonitorBrightness(instances); status != 0) return wmiError("brightness read", status);
      // The stored name came from WMI itself, so an exact comparison is enough here.
      for (const WmiBrightness& w : instances)
        if (w.instanceName == backlight.instanceName) {
          now.level = w.currentBrightness;
          return now;
        }
      return base::Error::make("display: the panel's WMI brightness instance is gone");
    }
    case BacklightInterface::kLCD: {
      LCD lcd(api);
      if (!lcd) return lcdError(api, "open");
      base::Record current = lcd.current();
      if (current.size() == 0) return lcdError(api, "brightness read");
      now.level = activeLevel(current);
      return now;
    }
  }
  // Every case above returns; this is reached only by a value outside the enumeration.
  return base::Error::make("display: no backlight");
}

// Returns the level actually written, which can differ from the request: with levels 0, 25, 50, 75
// and 100, 60% writes 50.
base::Result<uint8_t> setBacklight(const Backlight& backlight, double percent) {
  Api& api = currentApi();
  uint8_t level = backlight.levels.nearest(percent);
  switch (backlight.through) {
    case BacklightInterface::kNone: return base::Error::make("display: no backlight");
    case BacklightInterface::kWMI:
      if (int32_t status = api.WmiSetBrightness(backlight.instanceName, kWmiSetTimeout, level); status != 0)
        return wmiError("brightness write", status);
      return level;
    case BacklightInterface::kLCD: {
      LCD lcd(api);
      if (!lcd) return lcdError(api, "open");
      // Only the power source in use changes; the other keeps its level.
      base::Record set(kDisplayBrightnessSize);
      // Read before writing, because the request always carries both levels. With {2, 80, 40} and
      // a new level of 60 the driver gets {3, 80, 60}; with policy 1 it gets {3, 60, 40}. If the
      // read fails, both sources get the new level.
      base::Record current = lcd.current();
      bool dc = current.size() && current.data()[0] == kPolicyDC;
      set.data()[0] = kPolicyBoth;
      set.data()[1] = current.size() && dc ? current.data()[1] : level;
      set.data()[2] = current.size() && !dc ? current.data()[2] : level;
      base::Record none(0);
      uint32_t returned = 0;
      if (!lcd.control(kSetDisplayBrightness, set, none, returned)) return lcdError(api, "brightness write");
      return level;
    }
  }
  return base::Error::make("display: no backlight");
}

// Gives, for example, "WMI, 101 levels, now 50%".
std::string describe(const Backlight& backlight) {
  const char* name = backlight.through == BacklightInterface::kWMI   ? "WMI"
                     : backlight.through == BacklightInterface::kLCD ? "LCD"
                                                                     : nullptr;
  if (!name) return "none";
  return base::sprintf("%s, %d levels, now %.0f%%", name, static_cast<int>(backlight.levels.levels().size()),
                       backlight.percent());
}

}  // namespace display
