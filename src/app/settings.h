// The user's choices that outlive a run, kept as "settings.json" in the data
// directory, and where that directory is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace app {

// One monitor's remembered software dimming.
struct softwareSettings {
  double Brightness = 0;
  double Warmth = 0;
  bool Enabled = false;
};

// Field order is the key order of the file.
struct settings {
  std::string SelectedMonitor;
  std::map<std::string, softwareSettings> Software;  // by monitor identity
  bool SoftwareEnabled = false;                      // never in the file
  bool NetworkEnabled = false;
  std::string NetworkMonitor;
  std::string HotkeyUp = "Ctrl+Alt+Up";
  std::string HotkeyDown = "Ctrl+Alt+Down";
  std::string HotkeyToggle = "Ctrl+Alt+M";
  double WheelStep = 5;
  bool PinContrast = false;
  std::string AutoMonitor;
  double SoftBrightness = 100;
  double Warmth = 0;
  std::string Tab;
  std::string NetworkHost;
  bool LaunchedBefore = false;
  bool AutoSwitch = false;
  std::string DayStart = "07:00";
  std::string NightStart = "19:00";
  std::string DayScene = "日间";
  std::string NightScene = "夜间";
  std::string AutoPeriod;
  std::string path;  // never in the file: where save writes

  // Repairs the record: an unusable wheel step becomes 5; the working
  // software-dimming values go back to their neutral state.
  void validate();
  // Writes the file in one atomic step; the error text names the step.
  base::Error save() const;
  // The exact file content (two-space indent, no final newline).
  base::Result<std::string> encode() const;
};

// A settings file is a few hundred bytes; a larger one than this is refused
// unread, as an unreadable file is.
inline constexpr uint64_t kMaxSettingsBytes = 1 << 20;

// Wheel step outside (0, 25] is replaced by this.
inline constexpr double kDefaultWheelStep = 5;

// VEXO_DATA_DIR (trimmed); else "data" beside the executable when a
// "portable" entry is there; else %APPDATA%\Vexo; else the temporary
// directory's Vexo. Creates nothing.
std::string dataDir();

// Defaults, then the file when it reads (within kMaxSettingsBytes) and decodes (a single wrongly typed
// value discards all of it), then validate. Never fails.
settings loadSettings();

// What dataDir decides from; dataDir fills it from the system.
struct dataDirInputs {
  std::optional<std::string> vexoDataDir;
  std::optional<std::string> executable;
  std::optional<std::string> configDir;
  std::string tempDir;
};
std::string dataDirFrom(const dataDirInputs& in);
// loadSettings with the data directory given.
settings loadSettingsFrom(const std::string& dir);
// The lenient decoding into a record that holds the defaults.
base::Error decodeSettings(std::string_view text, settings& into);

}  // namespace app
