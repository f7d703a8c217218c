// The user's choices that outlive a run, kept as "settings.json" in the data
// directory, and where that directory is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "base/result.h"

namespace app {

// Software dimming's lower end, percent: darker, the picture is hard to
// read and the way back hard to find.
inline constexpr double kDimmingFloor = 20;

// One monitor's remembered software dimming.
struct SoftwareSettings {
  double brightness = 0;
  double warmth = 0;
  bool enabled = false;
  friend bool operator==(const SoftwareSettings&, const SoftwareSettings&) = default;
};

// Which monitors the brightness shortcuts move while the link is off; the
// word is what the settings file holds, the label what the panel shows.
enum class ShortcutTarget { kSelected, kPointer, kAll };
struct ShortcutTargetName {
  ShortcutTarget target;
  std::string_view word;
  std::string_view label;
};
inline constexpr ShortcutTargetName kShortcutTargets[] = {
    {ShortcutTarget::kSelected, "selected", "选中的显示器"},
    {ShortcutTarget::kPointer, "pointer", "指针所在的显示器"},
    {ShortcutTarget::kAll, "all", "全部显示器"},
};
// The target of that word; the first for a word that names none.
ShortcutTarget shortcutTargetNamed(std::string_view word);

// A monitor's linked brightness stands this far at most above or below the
// others', percent.
inline constexpr double kMaxBrightnessOffset = 50;

// Field order is the key order of the file.
struct Settings {
  std::string selectedMonitor;
  std::map<std::string, SoftwareSettings> software;  // by monitor identity
  bool networkEnabled = false;
  std::string networkMonitor;
  std::string hotkeyUp = "Ctrl+Alt+Up";
  std::string hotkeyDown = "Ctrl+Alt+Down";
  std::string hotkeyToggle = "Ctrl+Alt+M";
  double wheelStep = 5;
  bool pinContrast = false;
  std::string autoMonitor;
  // The selected monitor's software dimming as the file shows it: the store
  // writes them from that monitor's state on saving; never read back.
  double softBrightness = 100;
  double warmth = 0;
  std::string tab;
  std::string networkHost;
  bool launchedBefore = false;
  bool autoSwitch = false;
  std::string dayStart = "07:00";
  std::string nightStart = "19:00";
  std::string dayScene = "日间";
  std::string nightScene = "夜间";
  std::string autoPeriod;
  bool linkBrightness = false;              // moving one monitor's brightness moves every other's
  std::string shortcutTarget = "selected";  // a word of kShortcutTargets
  // By monitor identity: where each stands from the others while linked,
  // -kMaxBrightnessOffset to kMaxBrightnessOffset; absent stands for 0.
  std::map<std::string, double> brightnessOffsets;
  bool trayWheel = true;  // the mouse wheel over the tray icon moves the brightness
  std::string path;       // never in the file: where save writes
  base::DataFile file;    // never in the file: whether the file at path must be set aside first
  // Never in the file: the record as loading left it while the file could
  // not be read yet, so that what the user changed since can be told apart.
  std::shared_ptr<const Settings> unreadBase;
  // Never in the file: the record as the file last held it (read or
  // written here), so that what another process wrote since can be told
  // from what changed here; none while the file has not been read.
  std::shared_ptr<const Settings> synced;

  // Repairs the record: an unusable wheel step becomes 5, an unknown
  // shortcut target the first, an offset out of range its nearest end; the
  // selected monitor's software dimming values go back to their neutral
  // state.
  void validate();
  // Writes the file in one atomic step; the error text names the step. A
  // file that was there but did not load is moved aside first (see
  // base::DataFile); while that fails nothing is written. One that could
  // not be read yet is read again first (readAgain), and nothing is written
  // over it while it still cannot be. All of it under the data folder's
  // lock, reading the file first: what another process (another user or
  // logon session sharing a portable folder) saved since is taken for
  // each setting not changed here, so neither loses the other's change.
  base::Error save();
  // When the file could not be read so far: reads it once more and, if it
  // now reads and decodes, takes its settings, keeping on top each one the
  // user changed meanwhile. True when it took them. A file that now reads
  // but does not decode is marked for the next save to set aside.
  bool readAgain();
  // The exact file content (two-space indent, no final newline).
  base::Result<std::string> encode() const;
};

// A settings file is a few hundred bytes; a larger one than this is refused
// unread, as an unreadable file is.
inline constexpr uint64_t kMaxSettingsBytes = 1 << 20;

// The largest wheel step, percent; the panel's slider starts at 1.
inline constexpr double kWheelStepMax = 25;
// Wheel step outside (0, kWheelStepMax] is replaced by this.
inline constexpr double kDefaultWheelStep = 5;

// The longest texts the user types, in characters: where they are edited,
// and where they are loaded (a longer one gets the field's default), so
// that no paste makes a file that the next start refuses.
inline constexpr size_t kMaxShortcutChars = 256;  // "Ctrl+Alt+Shift+Win+F24" is 22
inline constexpr size_t kMaxAddressChars = 64;    // an IPv6 literal with a zone fits

// VEXO_DATA_DIR (trimmed); else "data" beside the executable when a
// "portable" entry is there; else %APPDATA%\Vexo; else the temporary
// directory's Vexo. Creates nothing. `portable` (when given) tells whether
// it is the folder beside the executable.
std::string dataDir(bool* portable = nullptr);

// Defaults, then the file when it reads (within kMaxSettingsBytes) and decodes (a single wrongly typed
// value discards all of it), then validate. Never fails; a file that is there
// but did not load is kept for the first save to set aside.
Settings loadSettings();

// What dataDir decides from; dataDir fills it from the system.
struct DataDirInputs {
  std::optional<std::string> vexoDataDir;
  std::optional<std::string> executable;
  std::optional<std::string> configDir;
  std::string tempDir;
};
std::string dataDirFrom(const DataDirInputs& in, bool* portable = nullptr);
// loadSettings with the data directory given, reading through `steps`.
Settings loadSettingsFrom(const std::string& dir, base::DataFile::Steps steps = {});
// The lenient decoding into a record that holds the defaults.
base::Error decodeSettings(std::string_view text, Settings& into);

}  // namespace app
