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
static_assert(kApplyFields == 0x5C0000);

}  // namespace

std::string Mode::SizeKey() const {
  return base::Sprintf("%lldx%lld@%s", static_cast<long long>(Width), static_cast<long long>(Height),
                       HiDPI() ? "true" : "false");
}

std::string Mode::ID() const {
  return base::Sprintf("%s/%lld", SizeKey().c_str(), static_cast<long long>(RefreshRate));
}

std::string Mode::Title() const {
  return base::Sprintf("%lld \u00D7 %lld", static_cast<long long>(Width), static_cast<long long>(Height));
}

Mode newMode(const base::Record& record) {
  Mode m;
  m.Width = m.PixelWidth = record.U32(devMode::pelsWidth);
  m.Height = m.PixelHeight = record.U32(devMode::pelsHeight);
  m.RefreshRate = record.U32(devMode::displayFrequency);
  m.native = record;
  return m;
}

std::vector<Mode> Modes(const Monitor& monitor) {
  Api& api = CurrentApi();
  std::u16string device = monitor.device();
  std::vector<Mode> kept;
  for (uint32_t index = 0;; ++index) {
    base::Record record = newDevMode();
    if (!api.EnumDisplaySettingsW(device.c_str(), index, record)) break;
    if (record.U32(devMode::bitsPerPel) < kMinBitsPerPel) continue;
    if (record.U32(devMode::displayFlags) & devMode::dmInterlaced) continue;
    kept.push_back(newMode(record));
  }
  return dedupe(kept);
}

std::optional<Mode> CurrentMode(const Monitor& monitor) {
  std::u16string device = monitor.device();
  base::Record record = newDevMode();
  if (!CurrentApi().EnumDisplaySettingsW(device.c_str(), kEnumCurrentSettings, record)) return std::nullopt;
  return newMode(record);
}

base::Error Apply(const Monitor& monitor, const Mode& mode) {
  TRY_ERR(monitor.checkIdentity());
  base::Record record = mode.native;
  if (record.size() != devMode::size) return base::Error::New("display: the display refused the mode");
  record.SetU32(devMode::fields, kApplyFields);
  std::u16string device = monitor.device();
  // DISP_CHANGE_RESTART counts as a refusal too: the display did not switch.
  if (CurrentApi().ChangeDisplaySettingsExW(device.c_str(), record, kUpdateRegistry) != kDispChangeSuccessful)
    return base::Error::New("display: the display refused the mode");
  return {};
}

std::vector<Mode> Resolutions(const std::vector<Mode>& modes, bool hiDPI, int64_t rate) {
  std::vector<Mode> out;
  std::vector<std::string> keys;  // SizeKey of out[i]
  for (const Mode& m : modes) {
    if (m.HiDPI() != hiDPI) continue;
    std::string key = m.SizeKey();
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(std::move(key));
      out.push_back(m);
      continue;
    }
    Mode& representative = out[static_cast<size_t>(at - keys.begin())];
    if (representative.RefreshRate != rate && (m.RefreshRate == rate || m.RefreshRate > representative.RefreshRate))
      representative = m;
  }
  std::stable_sort(out.begin(), out.end(), [](const Mode& a, const Mode& b) {
    if (a.Width != b.Width) return a.Width > b.Width;
    return a.Height > b.Height;
  });
  return out;
}

std::vector<Mode> RefreshRates(const std::vector<Mode>& modes, const Mode& selected) {
  std::string key = selected.SizeKey();
  std::vector<Mode> out;
  for (const Mode& m : modes)
    if (m.SizeKey() == key) out.push_back(m);
  std::stable_sort(out.begin(), out.end(), [](const Mode& a, const Mode& b) { return a.RefreshRate > b.RefreshRate; });
  return out;
}

std::vector<Mode> dedupe(const std::vector<Mode>& modes) {
  std::unordered_set<std::string> seen;
  std::vector<Mode> out;
  for (const Mode& m : modes)
    if (seen.insert(m.ID()).second) out.push_back(m);
  return out;
}

}  // namespace display
