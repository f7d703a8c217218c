/*
 * The constructor snapshots the gamma ramp of each display attached to the desktop, and the
 * destructor rewrites those that differ by then, so the object's scope must enclose the release it
 * guards.
 */
#include "platform/win32/kept_ramps.h"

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
  DISPLAY_DEVICEW device{.cb = sizeof(DISPLAY_DEVICEW)};
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i, device.cb = sizeof(device)) {
    if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
    Kept k{device.DeviceName, {}};
    // A display whose ramp can't be read isn't kept, so the destructor leaves it alone.
    if (readRamp(k.display, k.ramp)) kept_.push_back(std::move(k));
  }
}

KeptGammaRamps::~KeptGammaRamps() {
  for (const Kept& k : kept_) {
    Ramp now;
    // A failed read falls through to the write.
    if (readRamp(k.display, now) && now == k.ramp) continue;
    if (HDC dc = CreateDCW(L"DISPLAY", k.display.c_str(), nullptr, nullptr)) {
      SetDeviceGammaRamp(dc, const_cast<WORD*>(k.ramp.data()));
      DeleteDC(dc);
    }
  }
}

}  // namespace platform::win32
