/*
 * Reads a display's modes from Windows, one DEVMODEW record at a time, and switches the display by
 * sending such a record back. The raw record travels inside each Mode, so a switch starts from
 * what Windows listed instead of from a record rebuilt out of the visible numbers. The grouping
 * functions call no Windows function: they compare the strings that sizeKey and id build and
 * return new lists, leaving their input alone. Nothing is cached, so a list describes the display
 * as it was at the time of the call.
 */
#include "display/modes.h"

#include <algorithm>
#include <unordered_set>

#include "base/result.h"
#include "base/strings.h"
#include "display/api.h"

namespace display {

namespace {

constexpr uint32_t kEnumCurrentSettings = 0xFFFFFFFF;  // ENUM_CURRENT_SETTINGS
constexpr uint32_t kUpdateRegistry = 1;                // CDS_UPDATEREGISTRY
constexpr int32_t kDispChangeSuccessful = 0;           // DISP_CHANGE_SUCCESSFUL
constexpr uint32_t kMinBitsPerPel = 24;
// Only size, depth and rate are asked for; the rest of the record goes back
// exactly as Windows listed it.
constexpr uint32_t kApplyFields =
    devMode::dmBitsPerPel | devMode::dmPelsWidth | devMode::dmPelsHeight | devMode::dmDisplayFrequency;
// 0x40000 + 0x80000 + 0x100000 + 0x400000 = 0x5C0000; a change to one of the flags stops the
// build.
static_assert(kApplyFields == 0x5C0000);

}  // namespace

std::string Mode::sizeKey() const {
  return base::sprintf("%lldx%lld@%s", static_cast<long long>(width), static_cast<long long>(height),
                       hiDPI() ? "true" : "false");
}

std::string Mode::id() const {
  // Colour depth is not part of the ID, so records that differ only in depth count as one mode,
  // and dedupe keeps the first.
  return base::sprintf("%s/%lld", sizeKey().c_str(), static_cast<long long>(refreshRate));
}

std::string Mode::title() const {
  return base::sprintf("%lld \u00D7 %lld", static_cast<long long>(width), static_cast<long long>(height));
}

Mode modeFromRecord(const base::Record& record) {
  Mode m;
  m.width = m.pixelWidth = record.u32(devMode::pelsWidth);
  m.height = m.pixelHeight = record.u32(devMode::pelsHeight);
  m.refreshRate = record.u32(devMode::displayFrequency);
  m.native = record;
  return m;
}

std::vector<Mode> modes(const Monitor& monitor) {
  Api& api = currentApi();
  std::u16string device = monitor.device();
  std::vector<Mode> kept;
  for (uint32_t index = 0;; ++index) {
    base::Record record = newDevMode();
    // The first refused index ends the list. Records filtered out below still use up an index.
    if (!api.EnumDisplaySettingsW(device.c_str(), index, record)) break;
    if (record.u32(devMode::bitsPerPel) < kMinBitsPerPel) continue;
    if (record.u32(devMode::displayFlags) & devMode::dmInterlaced) continue;
    kept.push_back(modeFromRecord(record));
  }
  return dedupe(kept);
}

std::optional<Mode> currentMode(const Monitor& monitor) {
  std::u16string device = monitor.device();
  base::Record record = newDevMode();
  // This record skips the depth and interlace filters of modes(), so the current mode may be
  // absent from that list.
  if (!currentApi().EnumDisplaySettingsW(device.c_str(), kEnumCurrentSettings, record)) return std::nullopt;
  return modeFromRecord(record);
}

base::Error apply(const Monitor& monitor, const Mode& mode, Persist persist) {
  // Comes first because the GDI name may have passed to another monitor, which would then be
  // switched instead.
  TRY_ERR(monitor.checkIdentity());
  base::Record record = mode.native;
  if (record.size() != devMode::size) return base::Error::make("display: the display refused the mode");
  record.setU32(devMode::fields, kApplyFields);
  std::u16string device = monitor.device();
  // DISP_CHANGE_RESTART counts as a refusal too: the display did not switch.
  const uint32_t flags = persist == Persist::kStored ? kUpdateRegistry : 0;
  if (currentApi().ChangeDisplaySettingsExW(device.c_str(), record, flags) != kDispChangeSuccessful)
    return base::Error::make("display: the display refused the mode");
  return {};
}

std::vector<Mode> resolutions(const std::vector<Mode>& modes, bool hiDPI, int64_t rate) {
  std::vector<Mode> out;
  std::vector<std::string> keys;  // sizeKey of out[i]
  for (const Mode& m : modes) {
    if (m.hiDPI() != hiDPI) continue;
    std::string key = m.sizeKey();
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(std::move(key));
      out.push_back(m);
      continue;
    }
    Mode& representative = out[static_cast<size_t>(at - keys.begin())];
    // With rate 60 and one size listed at 50, 75, 60 and 144 Hz, 50 gives way to 75, 75 to 60, and
    // 60 then stays.
    if (representative.refreshRate != rate && (m.refreshRate == rate || m.refreshRate > representative.refreshRate))
      representative = m;
  }
  // Sorting has to wait until the loop ends, since keys[i] describes out[i] only in insertion
  // order.
  std::stable_sort(out.begin(), out.end(), [](const Mode& a, const Mode& b) {
    if (a.width != b.width) return a.width > b.width;
    return a.height > b.height;
  });
  return out;
}

std::vector<Mode> refreshRates(const std::vector<Mode>& modes, const Mode& selected) {
  std::string key = selected.sizeKey();
  std::vector<Mode> out;
  for (const Mode& m : modes)
    if (m.sizeKey() == key) out.push_back(m);
  std::stable_sort(out.begin(), out.end(), [](const Mode& a, const Mode& b) { return a.refreshRate > b.refreshRate; });
  return out;
}

std::vector<Mode> dedupe(const std::vector<Mode>& modes) {
  std::unordered_set<std::string> seen;
  std::vector<Mode> out;
  for (const Mode& m : modes)
    if (seen.insert(m.id()).second) out.push_back(m);
  return out;
}

}  // namespace display
