// Power and input state of the simulated Windows: tick count, last input,
// the active scheme's display time-outs, and posted messages.
#include <cstring>

#include "display/records.h"
#include "support/simulated_windows.h"

namespace support {

namespace {

// Serves the tick count, last input, display time-out and posted messages from the `power` state,
// under the shared mutex. To read the time-out, a caller takes a scheme from PowerGetActiveScheme,
// passes it to PowerReadACValueIndex and gives it back through LocalFree, and counters track both
// ends. The power calls return their error code directly, while PostMessageW leaves its code for
// GetLastError.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uintptr_t kSchemeBase = 0x5C4E0000;

bool sameGuid(const base::Record& a, const base::Record& b) {
  return a.size() == display::guidSize && b.size() == display::guidSize &&
         std::memcmp(a.data(), b.data(), display::guidSize) == 0;
}

const base::Record& videoSubgroup() {
  static const base::Record kG =
      display::newGuid(0x7516B95F, 0xF776, 0x4464, {0x8C, 0x53, 0x06, 0x16, 0x7F, 0x40, 0xCC, 0x99});
  return kG;
}

const base::Record& videoPowerdownTimeout() {
  static const base::Record kG =
      display::newGuid(0x3C0BC021, 0xC8A8, 0x4E07, {0xA9, 0x73, 0x6B, 0x14, 0xCB, 0xCB, 0x2B, 0x7E});
  return kG;
}

// One per thread, as in Windows, so a failure on one thread can't overwrite the code another is
// about to read, and no lock is needed. A successful post leaves the old code in place.
thread_local uint32_t lastError = 0;

}  // namespace

bool SimulatedWindows::GetLastInputInfo(base::Record& info) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // The caller must fill in cbSize first; a wrong size or an unset lastInput fails with the record
  // untouched.
  if (info.size() != display::lastInputInfo::size ||
      info.u32(display::lastInputInfo::cbSize) != display::lastInputInfo::size || !power.lastInput)
    return false;
  info.setU32(display::lastInputInfo::time, *power.lastInput);
  return true;
}

uint32_t SimulatedWindows::GetTickCount() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return power.tickCount;
}

uint32_t SimulatedWindows::PowerGetActiveScheme(uintptr_t& scheme) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (power.schemeStatus) return power.schemeStatus;
  // Counting up before adding gives each call its own value and keeps kSchemeBase itself invalid:
  // after three calls, kSchemeBase + 1 to + 3 are accepted.
  scheme = kSchemeBase + static_cast<uintptr_t>(++power.schemesHandedOut);
  return 0;
}

uint32_t SimulatedWindows::PowerReadACValueIndex(uintptr_t scheme, const base::Record& subgroup,
                                                 const base::Record& setting, uint32_t& value) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (scheme <= kSchemeBase || scheme > kSchemeBase + static_cast<uintptr_t>(power.schemesHandedOut))
    return kErrorInvalidParameter;
  // An unset acTimeout gives the same error as an unknown setting.
  if (!sameGuid(subgroup, videoSubgroup()) || !sameGuid(setting, videoPowerdownTimeout()) || !power.acTimeout)
    return kErrorFileNotFound;
  value = *power.acTimeout;
  return 0;
}

uintptr_t SimulatedWindows::LocalFree(uintptr_t memory) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Zero means freed, as with the real call; a value never handed out comes back unchanged and
  // isn't counted.
  if (memory > kSchemeBase && memory <= kSchemeBase + static_cast<uintptr_t>(power.schemesHandedOut)) {
    ++power.schemesFreed;
    return 0;
  }
  return memory;
}

bool SimulatedWindows::PostMessageW(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (power.postError) {
    lastError = power.postError;
    return false;
  }
  power.posted.push_back({window, message, wParam, lParam});
  return true;
}

uint32_t SimulatedWindows::GetLastError() { return lastError; }
void SimulatedWindows::setLastError(uint32_t error) { lastError = error; }

std::string SimulatedWindows::FormatMessageW(uint32_t code) {
  switch (code) {
    case 5: return "Access is denied.";
    case 31: return "A device attached to the system is not functioning.";
    case 1400: return "Invalid window handle.";
    default: return {};
  }
}

}  // namespace support
