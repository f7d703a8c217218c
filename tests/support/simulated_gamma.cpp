// Device contexts and gamma ramps of the simulated Windows: per GDI name,
// the loaded ramp and a rule that decides which ramps the display takes.
#include <algorithm>

#include "base/text.h"
#include "display/records.h"
#include "support/simulated_windows.h"

namespace support {

namespace {
constexpr size_t kRampEntries = 3 * display::gammaRampRecord::entries;
}

SimulatedWindows::Ramp SimulatedWindows::linearRamp() {
  Ramp ramp(kRampEntries);
  // Each of the three 256-entry channels climbs from 0 to 65535, since 255 * 257 = 65535.
  for (size_t i = 0; i < kRampEntries; ++i) ramp[i] = static_cast<uint16_t>((i % 256) * 257);
  return ramp;
}

// Judges a ramp by its darkest channel: takes each channel's peak and compares the lowest of them
// with the fraction s of full scale. With s = 0.5 the bar is 32767.5, so a lowest peak of 32767
// passes and 32766 is refused.
SimulatedWindows::GammaRule SimulatedWindows::refuseDimmerThan(double s) {
  return [s](const Ramp& ramp) {
    uint16_t dimmest = 65535;
    for (size_t c = 0; c < 3; ++c)
      dimmest = std::min(dimmest, *std::max_element(ramp.begin() + c * 256, ramp.begin() + (c + 1) * 256));
    // One unit of slack: the ramp values are truncated.
    return dimmest + 1.0 >= s * 65535;
  };
}

int SimulatedWindows::openContexts() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return static_cast<int>(contexts_.size());
}

// Goes from handle to display name to gamma state, and gives null if either is gone. Takes no lock
// itself, so callers hold mu_ for as long as they use the pointer.
SimulatedWindows::Gamma* SimulatedWindows::gammaOf(uintptr_t dc) {
  auto it = contexts_.find(dc);
  if (it == contexts_.end()) return nullptr;
  auto g = gamma.find(it->second);
  return g == gamma.end() ? nullptr : &g->second;
}

uintptr_t SimulatedWindows::CreateDCW(const char16_t* driver, const char16_t* device) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!driver || std::u16string_view(driver) != u"DISPLAY" || !device) return 0;
  std::string name = base::utf16ToUtf8(std::u16string_view(device));
  auto it = gamma.find(name);
  if (it == gamma.end() || it->second.noContext) return 0;
  // Each open gets a fresh handle, even for the same display, so every one needs its own DeleteDC.
  uintptr_t handle = nextContext_++;
  contexts_[handle] = name;
  return handle;
}

bool SimulatedWindows::DeleteDC(uintptr_t dc) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return contexts_.erase(dc) == 1;
}

bool SimulatedWindows::GetDeviceGammaRamp(uintptr_t dc, base::Record& ramp) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Gamma* g = gammaOf(dc);
  if (!g || ramp.size() != display::gammaRampRecord::size) return false;
  // Counted before the failure check: a read made to fail counts, one with a bad handle or record
  // size does not.
  ++g->reads;
  if (g->readFails) return false;
  for (size_t i = 0; i < kRampEntries; ++i) ramp.setU16(2 * i, g->ramp[i]);
  return true;
}

bool SimulatedWindows::SetDeviceGammaRamp(uintptr_t dc, const base::Record& record) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  Gamma* g = gammaOf(dc);
  if (!g || record.size() != display::gammaRampRecord::size) return false;
  ++g->loads;
  Ramp ramp(kRampEntries);
  for (size_t i = 0; i < kRampEntries; ++i) ramp[i] = record.u16(2 * i);
  // A refused ramp still counts as a load, but the one loaded before stays in place.
  if (g->loadFails || (g->accepts && !g->accepts(ramp))) return false;
  g->ramp = std::move(ramp);
  return true;
}

}  // namespace support
