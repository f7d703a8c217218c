#include "platform/backdrop.h"

#include <atomic>
#include <cstring>

namespace platform {

BackdropApi& defaultBackdropApi();  // the system binding, or no Windows natively

namespace {

// Null means the default binding. The object is not owned and must outlive its installation.
std::atomic<BackdropApi*> installed{nullptr};

base::Record u32Record(uint32_t value) {
  base::Record r(4);
  r.setU32(0, value);
  return r;
}

bool highContrastOn(BackdropApi& api) {
  base::Record hc(backdrop::high_contrast::kSize);
  // Windows reads the size field to learn which layout it is given, so it must be set before the
  // call.
  hc.setU32(backdrop::high_contrast::kCbSize, backdrop::high_contrast::kSize);
  if (!api.SystemParametersInfoW(backdrop::kSpiGetHighContrast, backdrop::high_contrast::kSize, hc, 0)) return false;
  return (hc.u32(backdrop::high_contrast::kFlags) & backdrop::kHighContrastOn) != 0;
}

// A missing key or value allows transparency; only a read 0 turns it off.
bool transparencyTurnedOff(BackdropApi& api) {
  uintptr_t key = 0;
  if (api.RegOpenKeyExW(backdrop::kCurrentUser, backdrop::kPersonalizeKey, 0, backdrop::kKeyRead, key) != 0)
    return false;
  base::Record value(4);
  uint32_t type = 0, size = 4;
  const int32_t status = api.RegQueryValueExW(key, backdrop::kEnableTransparency, type, value, size);
  (void)api.RegCloseKey(key);
  // The key is closed by now, whatever the query returned. A value of another type or length does
  // not count as turned off.
  return status == 0 && type == backdrop::kRegDword && size == 4 && value.u32(0) == 0;
}

uint32_t buildNumber(BackdropApi& api) {
  base::Record info(backdrop::os_version::kSize);
  info.setU32(backdrop::os_version::kCbSize, backdrop::os_version::kSize);
  // 0 lies below kFirstBackdropBuild, so an unknown version goes on to blur-behind.
  if (api.RtlGetVersion(info) < 0) return 0;
  return info.u32(backdrop::os_version::kBuildNumber);
}

// The frame over the whole client area (-1 on each side): the system
// backdrop then shows through all of it, and the content is drawn over it.
// 0 on each side takes it back.
void extendFrame(BackdropApi& api, uintptr_t window, int32_t width = -1) {
  base::Record m(backdrop::margins::kSize);
  for (size_t at :
       {backdrop::margins::kLeft, backdrop::margins::kRight, backdrop::margins::kTop, backdrop::margins::kBottom})
    m.setI32(at, width);
  (void)api.DwmExtendFrameIntoClientArea(window, m);  // refused: the window stays as it was
}

bool setAccent(BackdropApi& api, uintptr_t window, uint32_t state) {
  base::Record policy(backdrop::accent_policy::kSize);
  policy.setU32(backdrop::accent_policy::kState, state);
  policy.setU32(backdrop::accent_policy::kFlags, 0);
  policy.setU32(backdrop::accent_policy::kTint, 0);
  policy.setU32(backdrop::accent_policy::kAnimation, 0);
  base::Record data(backdrop::attribute_data::kSize);
  data.setI32(backdrop::attribute_data::kAttribute, backdrop::kAccentPolicyAttribute);
  const uint64_t pointer = reinterpret_cast<uintptr_t>(policy.data());
  const uint64_t size = backdrop::accent_policy::kSize;
  std::memcpy(data.data() + backdrop::attribute_data::kData, &pointer, 8);
  std::memcpy(data.data() + backdrop::attribute_data::kDataSize, &size, 8);
  return api.SetWindowCompositionAttribute(window, data).value_or(false);
}

bool blurBehind(BackdropApi& api, uintptr_t window) { return setAccent(api, window, backdrop::kAccentBlurBehind); }

// Takes back what an earlier request granted, so that the window shows the
// opaque look it is now drawn with.
void withdraw(BackdropApi& api, uintptr_t window, Backdrop granted) {
  if (granted == Backdrop::kAcrylic) {
    (void)api.DwmSetWindowAttribute(window, backdrop::kSystemBackdropType, u32Record(backdrop::kNoBackdrop));
    extendFrame(api, window, 0);
  } else if (granted == Backdrop::kBlurBehind) {
    (void)setAccent(api, window, backdrop::kAccentDisabled);
  }
}

}  // namespace

BackdropApi& backdropApi() {
  BackdropApi* api = installed.load(std::memory_order_acquire);
  return api ? *api : defaultBackdropApi();
}

ScopedBackdropApi::ScopedBackdropApi(BackdropApi& api) : previous_(installed.exchange(&api)) {}
ScopedBackdropApi::~ScopedBackdropApi() { installed.store(previous_); }

bool highContrastOn() { return highContrastOn(backdropApi()); }

namespace {

// Whether the system shows a translucent backdrop behind the window now.
bool translucencyAllowed(BackdropApi& api, bool composed) {
  bool composition = false;
  if (api.DwmIsCompositionEnabled(composition) < 0 || !composition) return false;
  if (highContrastOn(api)) return false;
  if (transparencyTurnedOff(api)) return false;
  return composed;
}

Backdrop grantBackdrop(BackdropApi& api, uintptr_t window) {
  (void)api.DwmSetWindowAttribute(window, backdrop::kUseImmersiveDarkMode, u32Record(1));
  if (buildNumber(api) >= backdrop::kFirstBackdropBuild &&
      api.DwmSetWindowAttribute(window, backdrop::kSystemBackdropType, u32Record(backdrop::kTransientWindow)) >= 0) {
    extendFrame(api, window);
    return Backdrop::kAcrylic;
  }
  return blurBehind(api, window) ? Backdrop::kBlurBehind : Backdrop::kOpaque;
}

}  // namespace

Backdrop requestBackdrop(uintptr_t window, bool composed, Backdrop granted) {
  BackdropApi& api = backdropApi();
  if (!window) return Backdrop::kOpaque;
  if (!translucencyAllowed(api, composed)) {
    withdraw(api, window, granted);
    return Backdrop::kOpaque;
  }
  // One granted before stays in force: asking again changes nothing.
  return granted != Backdrop::kOpaque ? granted : grantBackdrop(api, window);
}

void WindowRegion::apply(uintptr_t window) {
  BackdropApi& api = backdropApi();
  if (!window) return;
  base::Record rc(backdrop::rect::kSize);
  if (!api.GetClientRect(window, rc)) return;
  const int32_t width = rc.i32(backdrop::rect::kRight) - rc.i32(backdrop::rect::kLeft);
  const int32_t height = rc.i32(backdrop::rect::kBottom) - rc.i32(backdrop::rect::kTop);
  // An empty client area, as of a minimized window, keeps the last region and its recorded size.
  if (width <= 0 || height <= 0) return;
  uint32_t dpi = api.GetDpiForWindow(window);
  if (dpi == 0) dpi = backdrop::kDefaultDpi;
  const Applied now{width, height, int32_t(dpi)};
  if (now == applied_) return;
  // CreateRoundRectRgn takes the full width of the corner ellipse, hence twice the radius: radius
  // 8 at 144 DPI gives 144 * 2 * 8 / 96 = 24 pixels.
  const int32_t ellipse = int32_t(dpi) * 2 * radius_ / int32_t(backdrop::kDefaultDpi);
  // The region leaves out its right and bottom edges, hence the + 1.
  const uintptr_t region = api.CreateRoundRectRgn(0, 0, width + 1, height + 1, ellipse, ellipse);
  if (!region) return;
  const Applied previous = applied_;
  // Stored before SetWindowRgn, which sends the window position messages before it returns: an
  // apply() called from one of them finds nothing new and stops.
  applied_ = now;
  if (api.SetWindowRgn(window, region, true) == 0) {
    // Not taken: the region is still ours, and the next resize tries again.
    applied_ = previous;
    (void)api.DeleteObject(region);
  }
}

}  // namespace platform
