/*
 * Reads the gamma ramps of the attached displays on construction and compares them again on
 * destruction, writing back those that differ.
 */
#include "platform/win32/kept_ramps.h"

#include "base/trace.h"
#include "platform/win32/system_function.h"

namespace platform::win32 {

namespace {

bool readRamp(const std::wstring& display, std::array<WORD, 3 * 256>& ramp) {
  HDC dc = CreateDCW(L"DISPLAY", display.c_str(), nullptr, nullptr);
  if (!dc) return false;
  const bool ok = GetDeviceGammaRamp(dc, ramp.data());
  DeleteDC(dc);
  return ok;
}

}  // namespace

KeptGammaRamps::KeptGammaRamps() {
  // Off Wine kept_ stays empty, so the destructor's loop does nothing.
  if (!underWine()) return;
  DISPLAY_DEVICEW device{.cb = sizeof(DISPLAY_DEVICEW)};
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i, device.cb = sizeof(device)) {
    if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
    Kept k{device.DeviceName, {}};
    // A display whose ramp cannot be read is not kept, so nothing is written to it later.
    if (readRamp(k.display, k.ramp)) kept_.push_back(std::move(k));
  }
}

KeptGammaRamps::~KeptGammaRamps() {
  for (const Kept& k : kept_) {
    Ramp now;
    // A failed read counts as changed: the kept ramp is written anyway.
    if (readRamp(k.display, now) && now == k.ramp) continue;
    if (HDC dc = CreateDCW(L"DISPLAY", k.display.c_str(), nullptr, nullptr)) {
      const bool ok = SetDeviceGammaRamp(dc, const_cast<WORD*>(k.ramp.data()));
      // The last entry of each 256-entry channel: the second ends at 2 * 256 - 1 = 511.
      base::traceMark("gamma", {k.ramp[255], k.ramp[511], k.ramp[767], ok ? 1 : 0});
      DeleteDC(dc);
    }
  }
}

}  // namespace platform::win32
