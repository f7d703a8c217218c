// Display modes of the simulated Windows: per GDI name, a list of modes in
// enumeration order, the current mode and the answer to a mode change.
#include "base/text.h"
#include "display/records.h"
#include "support/simulated_windows.h"

namespace support {

namespace dm = display::devMode;

namespace {

constexpr uint32_t kEnumCurrentSettings = 0xFFFFFFFF;
constexpr int32_t kDispChangeBadParam = -5;
constexpr uint32_t kUpdateRegistry = 1;  // CDS_UPDATEREGISTRY
// What Windows fills in for a display mode.
constexpr uint32_t kListedFields = 0x20 /*DM_POSITION*/ | 0x80 /*DM_DISPLAYORIENTATION*/ |
                                   0x20000000 /*DM_DISPLAYFIXEDOUTPUT*/ | dm::dmBitsPerPel | dm::dmPelsWidth |
                                   dm::dmPelsHeight | 0x200000 /*DM_DISPLAYFLAGS*/ | dm::dmDisplayFrequency;

// The length is compared first, so the two field reads happen only on a record known to be long
// enough. Records that announce extra driver bytes are refused.
bool wellFormed(const base::Record& r) {
  return r.size() == dm::size && r.u16(dm::dmSize) == dm::size && r.u16(dm::driverExtra) == 0;
}

// Bytes outside the fields set here keep what the caller put in them.
void fill(base::Record& r, const std::string& gdiName, const SimulatedWindows::SimMode& m) {
  r.setText(dm::deviceName, dm::nameUnits, gdiName);
  r.setU16(dm::specVersion, 0x0401);
  r.setU32(dm::fields, kListedFields);
  r.setU32(dm::displayFixedOutput, m.fixedOutput);
  r.setU32(dm::bitsPerPel, m.bitsPerPel);
  r.setU32(dm::pelsWidth, m.width);
  r.setU32(dm::pelsHeight, m.height);
  r.setU32(dm::displayFlags, m.interlaced ? dm::dmInterlaced : 0);
  r.setU32(dm::displayFrequency, m.rate);
}

}  // namespace

bool SimulatedWindows::EnumDisplaySettingsW(const char16_t* device, uint32_t modeIndex, base::Record& devMode) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!device || !wellFormed(devMode)) return false;
  std::string name = base::utf16ToUtf8(std::u16string_view(device));
  auto it = modeLists.find(name);
  if (it == modeLists.end()) return false;
  const ModeList& list = it->second;
  // Handled ahead of the range test, which would otherwise reject this index as lying far beyond
  // the list.
  if (modeIndex == kEnumCurrentSettings) {
    if (!list.current) return false;
    fill(devMode, name, *list.current);
    return true;
  }
  // Failing one past the last mode is how a caller that counts upwards learns that the list has
  // ended.
  if (modeIndex >= list.modes.size()) return false;
  fill(devMode, name, list.modes[modeIndex]);
  return true;
}

int32_t SimulatedWindows::ChangeDisplaySettingsExW(const char16_t* device, const base::Record& devMode,
                                                   uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!device || !wellFormed(devMode)) return kDispChangeBadParam;
  auto it = modeLists.find(base::utf16ToUtf8(std::u16string_view(device)));
  if (it == modeLists.end()) return kDispChangeBadParam;
  ModeList& list = it->second;
  // Both lists grow before the outcome is decided, so refused changes are logged too, and entry i
  // of one belongs to entry i of the other.
  list.applied.push_back(devMode);
  list.appliedFlags.push_back(flags);
  // A non-zero answer leaves current and stored untouched and does not run duringChange.
  if (list.changeResult != 0) return list.changeResult;
  // The mode is taken from the record as it stands, without looking it up in modes or consulting
  // the fields mask. A caller that leaves the frequency at 0 gets a current mode with rate 0.
  list.current = SimMode{.width = devMode.u32(dm::pelsWidth),
                         .height = devMode.u32(dm::pelsHeight),
                         .rate = devMode.u32(dm::displayFrequency),
                         .bitsPerPel = devMode.u32(dm::bitsPerPel),
                         .interlaced = (devMode.u32(dm::displayFlags) & dm::dmInterlaced) != 0,
                         .fixedOutput = devMode.u32(dm::displayFixedOutput)};
  // Without this flag the change is temporary: current moves and stored keeps the earlier setting.
  if (flags & kUpdateRegistry) list.stored = list.current;
  // Runs after the new mode is in place, so the callback already sees it. The mutex is still held
  // but is recursive, so the callback may call back into the simulation on this thread, while
  // other threads wait.
  if (list.duringChange) list.duringChange();
  return 0;
}

}  // namespace support
