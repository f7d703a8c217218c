/*
 * Decides whether a flyout's window can get a translucent backdrop, cuts the window to a rounded
 * shape and paints faint highlights on its card. System calls go through whichever GlassApi
 * glassApi() picks: an installed override, otherwise the default binding. Enabling glass runs its
 * refusals first, then tries the system backdrop and falls back to the older blur. The shaping
 * closure keeps the last applied size and DPI between calls, so frequent resize events cost
 * little.
 */
#include "app/shell/glass.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace app {

GlassApi& defaultGlassApi();  // the system binding, or no Windows natively

namespace {

std::atomic<GlassApi*> installed{nullptr};

uintptr_t windowOf(platform::Flyout& flyout) { return reinterpret_cast<uintptr_t>(flyout.nativeHandle()); }

base::Record u32Record(uint32_t value) {
  base::Record r(4);
  r.setU32(0, value);
  return r;
}

bool highContrastOn(GlassApi& api) {
  base::Record hc(glass::high_contrast::kSize);
  // Windows checks the size field, so it is filled in before the call; a failed call counts as
  // high contrast off.
  hc.setU32(glass::high_contrast::kCbSize, glass::high_contrast::kSize);
  if (!api.SystemParametersInfoW(glass::kSpiGetHighContrast, glass::high_contrast::kSize, hc, 0)) return false;
  return (hc.u32(glass::high_contrast::kFlags) & glass::kHighContrastOn) != 0;
}

// A missing key or value allows transparency; only a read 0 turns it off.
bool transparencyTurnedOff(GlassApi& api) {
  uintptr_t key = 0;
  if (api.RegOpenKeyExW(glass::kCurrentUser, glass::kPersonalizeKey, 0, glass::kKeyRead, key) != 0) return false;
  base::Record value(4);
  uint32_t type = 0, size = 4;
  const int32_t status = api.RegQueryValueExW(key, glass::kEnableTransparency, type, value, size);
  (void)api.RegCloseKey(key);
  // A value of another type or size, such as a string, also leaves transparency allowed.
  return status == 0 && type == glass::kRegDword && size == 4 && value.u32(0) == 0;
}

// Returns 0 on failure, which is below kFirstBackdropBuild and so sends enableGlass to the blur
// path.
uint32_t buildNumber(GlassApi& api) {
  base::Record info(glass::os_version::kSize);
  info.setU32(glass::os_version::kCbSize, glass::os_version::kSize);
  if (api.RtlGetVersion(info) < 0) return 0;
  return info.u32(glass::os_version::kBuildNumber);
}

bool blurBehind(GlassApi& api, uintptr_t window) {
  base::Record policy(glass::accent_policy::kSize);
  policy.setU32(glass::accent_policy::kState, glass::kAccentBlurBehind);
  policy.setU32(glass::accent_policy::kFlags, 0);
  policy.setU32(glass::accent_policy::kTint, 0);
  policy.setU32(glass::accent_policy::kAnimation, 0);
  base::Record data(glass::attribute_data::kSize);
  data.setI32(glass::attribute_data::kAttribute, glass::kAccentPolicyAttribute);
  // The attribute record carries the address of policy, not its bytes, so policy has to stay alive
  // until the call returns.
  const uint64_t pointer = reinterpret_cast<uintptr_t>(policy.data());
  const uint64_t size = glass::accent_policy::kSize;
  std::memcpy(data.data() + glass::attribute_data::kData, &pointer, 8);
  std::memcpy(data.data() + glass::attribute_data::kDataSize, &size, 8);
  return api.SetWindowCompositionAttribute(window, data).value_or(false);
}

struct ShapeCache {
  int32_t width = 0;
  int32_t height = 0;
  int32_t dpi = 0;
  friend bool operator==(const ShapeCache&, const ShapeCache&) = default;
};

void applyShape(GlassApi& api, uintptr_t window, ShapeCache& cache) {
  if (!window) return;
  base::Record rc(glass::rect::kSize);
  if (!api.GetClientRect(window, rc)) return;
  const int32_t width = rc.i32(glass::rect::kRight) - rc.i32(glass::rect::kLeft);
  const int32_t height = rc.i32(glass::rect::kBottom) - rc.i32(glass::rect::kTop);
  if (width <= 0 || height <= 0) return;
  uint32_t dpi = api.GetDpiForWindow(window);
  if (dpi == 0) dpi = glass::kDefaultDpi;
  const ShapeCache now{width, height, int32_t(dpi)};
  if (now == cache) return;
  // Multiplying before dividing keeps fractional scales: at 144 DPI, 144 * 48 / 96 gives 72, a
  // corner radius of 36 pixels.
  const int32_t ellipse = int32_t(dpi) * glass::kCornerEllipseAt96 / int32_t(glass::kDefaultDpi);
  // The region leaves out its right and bottom edges, hence the extra pixel on each.
  const uintptr_t region = api.CreateRoundRectRgn(0, 0, width + 1, height + 1, ellipse, ellipse);
  if (!region) return;
  const ShapeCache previous = cache;
  // Recorded before the call because SetWindowRgn sends window position messages; a resize handler
  // re-entered from them finds this shape and returns.
  cache = now;
  if (api.SetWindowRgn(window, region, true) == 0) {
    // Not taken: the region is still ours, and the next resize tries again.
    cache = previous;
    (void)api.DeleteObject(region);
  }
}

}  // namespace

GlassApi& glassApi() {
  GlassApi* api = installed.load(std::memory_order_acquire);
  return api ? *api : defaultGlassApi();
}

// Nested scopes must end in reverse order, since each puts back the pointer it replaced.
ScopedGlassApi::ScopedGlassApi(GlassApi& api) : previous_(installed.exchange(&api)) {}
ScopedGlassApi::~ScopedGlassApi() { installed.store(previous_); }

bool highContrastOn() { return highContrastOn(glassApi()); }

bool enableGlass(platform::Flyout& flyout) {
  GlassApi& api = glassApi();
  const uintptr_t window = windowOf(flyout);
  if (!window) return false;
  bool composed = false;
  if (api.DwmIsCompositionEnabled(composed) < 0 || !composed) return false;
  if (highContrastOn(api)) return false;
  if (transparencyTurnedOff(api)) return false;
  // Only a window composed on the GPU shows what is drawn behind it.
  if ((uint64_t(api.GetWindowLongPtrW(window, glass::kGwlExStyle)) & glass::kNoRedirectionBitmap) == 0) return false;
  (void)api.DwmSetWindowAttribute(window, glass::kUseImmersiveDarkMode, u32Record(1));
  if (buildNumber(api) >= glass::kFirstBackdropBuild &&
      api.DwmSetWindowAttribute(window, glass::kSystemBackdropType, u32Record(glass::kTransientWindow)) >= 0) {
    flyout.setVibrancy("acrylic");
    return true;
  }
  return blurBehind(api, window);
}

std::function<void()> glassShape(platform::Flyout& flyout) {
  // Copies of the returned function share this one cache, so a copy does not apply an unchanged
  // shape again.
  auto cache = std::make_shared<ShapeCache>();
  platform::Flyout* f = &flyout;
  return [f, cache] { applyShape(glassApi(), windowOf(*f), *cache); };
}

void drawGlassLight(toolkit::Painter& painter, toolkit::Rect r) {
  constexpr float kRadius = 24;
  constexpr toolkit::Color kNone = toolkit::Color::hex(0x00000000);
  painter.pushClip(r, kRadius);
  painter.fill({r.x, r.y, r.w, std::min(r.h, 150.f)}, kRadius,
               toolkit::Gradient{180, toolkit::Color{221, 247, 255, 26}, kNone});
  painter.fill(r, kRadius, toolkit::Gradient{120, toolkit::Color{114, 215, 235, 11}, kNone});
  painter.line({r.x + 29, r.y + 1.6f}, {r.x + r.w - 70, r.y + 1.6f}, 0.7f, toolkit::Color{255, 255, 255, 97});
  // The lower end stops 30 above the card's bottom or at 140, whichever is less: 70 for a height
  // of 100, 140 for 200.
  painter.line({r.x + 1.5f, r.y + 31}, {r.x + 1.5f, r.y + std::min(r.h - 30, 140.f)}, 0.6f,
               toolkit::Color{223, 249, 255, 54});
  painter.popClip();
}

}  // namespace app
