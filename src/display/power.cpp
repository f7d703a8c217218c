#include "display/power.h"

#include "base/strings.h"
#include "display/api.h"
#include "display/records.h"

namespace display {

namespace {

constexpr uintptr_t kBroadcast = 0xFFFF;     // HWND_BROADCAST
constexpr uint32_t kSysCommand = 0x0112;     // WM_SYSCOMMAND
constexpr uintptr_t kMonitorPower = 0xF170;  // SC_MONITORPOWER
constexpr intptr_t kPowerOff = 2;            // its "off" parameter

// GUID_VIDEO_SUBGROUP {7516B95F-F776-4464-8C53-06167F40CC99}
base::Record videoSubgroup() {
  return newGuid(0x7516B95F, 0xF776, 0x4464, {0x8C, 0x53, 0x06, 0x16, 0x7F, 0x40, 0xCC, 0x99});
}
// GUID_VIDEO_POWERDOWN_TIMEOUT {3C0BC021-C8A8-4E07-A973-6B14CBCB2B7E}
base::Record videoPowerdownTimeout() {
  return newGuid(0x3C0BC021, 0xC8A8, 0x4E07, {0xA9, 0x73, 0x6B, 0x14, 0xCB, 0xCB, 0x2B, 0x7E});
}

}  // namespace

double idleSeconds() {
  Api& api = currentApi();
  base::Record info(lastInputInfo::size);
  info.setU32(lastInputInfo::cbSize, lastInputInfo::size);
  if (!api.GetLastInputInfo(info)) return 0;
  // Unsigned 32-bit arithmetic stays right across the 49.7-day tick wrap.
  uint32_t elapsed = api.GetTickCount() - info.u32(lastInputInfo::time);
  return elapsed / 1000.0;
}

uint32_t displayTimeout() {
  Api& api = currentApi();
  uintptr_t scheme = 0;
  if (api.PowerGetActiveScheme(scheme) != 0 || scheme == 0) return 0;
  // Only mains power is consulted; a failed read leaves the value at 0.
  uint32_t value = 0;
  (void)api.PowerReadACValueIndex(scheme, videoSubgroup(), videoPowerdownTimeout(), value);
  api.LocalFree(scheme);
  return value;
}

bool asleep(const Monitor& /*monitor*/) {
  uint32_t timeout = displayTimeout();
  if (timeout == 0) return false;  // the plan never turns the displays off
  return idleSeconds() >= timeout;
}

base::Error sleepNow() {
  Api& api = currentApi();
  if (api.PostMessageW(kBroadcast, kSysCommand, kMonitorPower, kPowerOff)) return {};
  uint32_t code = api.GetLastError();
  std::string text = api.FormatMessageW(code);
  if (text.empty()) text = "the displays could not be switched off";
  return base::errorf("display: %s (error %u)", text.c_str(), static_cast<unsigned>(code));
}

}  // namespace display
