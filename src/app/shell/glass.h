// The flyout's glass: a translucent system backdrop behind it (enableGlass),
// a rounded window region that follows its size and DPI (glassShape) and the
// faint light painted along the card's top and left edges (drawGlassLight).
//
// Windows is reached through GlassApi, in the style of display::Api: one
// virtual per Windows function, records as bytes at their documented sizes.
// The system binding (glass_win32.cpp) loads each function by name from the
// system directory on first use; natively there is no Windows
// (glass_posix.cpp) unless a test installs the simulated one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/record.h"
#include "platform/platform.h"
#include "ui/toolkit/painter.h"

namespace app {

// Each function keeps the name of the Windows function it stands for.
// Windows, regions and registry keys travel as integers, 0 for none.
// NOLINTBEGIN(readability-identifier-naming)
class GlassApi {
 public:
  virtual ~GlassApi() = default;

  // ---- dwmapi --------------------------------------------------------------
  // Both return an HRESULT (negative on failure).
  virtual int32_t DwmIsCompositionEnabled(bool& enabled) = 0;
  // `value` is the attribute's record (4 bytes for the ones used here).
  virtual int32_t DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) = 0;

  // ---- user32 --------------------------------------------------------------
  // `data` is the record pvParam points at. Non-zero on success.
  virtual bool SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) = 0;
  virtual intptr_t GetWindowLongPtrW(uintptr_t window, int32_t index) = 0;
  // `data` is the 24-byte attribute record, whose Data field points at the
  // policy record. None when user32 does not export the function (it is
  // undocumented); otherwise whether it returned non-zero.
  virtual std::optional<bool> SetWindowCompositionAttribute(uintptr_t window, base::Record& data) = 0;
  // `rect` is a 16-byte RECT.
  virtual bool GetClientRect(uintptr_t window, base::Record& rect) = 0;
  // 0 when the function does not exist (before Windows 10 1607) or fails.
  virtual uint32_t GetDpiForWindow(uintptr_t window) = 0;
  // Non-zero on success; the system then owns the region.
  virtual int32_t SetWindowRgn(uintptr_t window, uintptr_t region, bool redraw) = 0;

  // ---- gdi32 ---------------------------------------------------------------
  virtual uintptr_t CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                                       int32_t ellipseHeight) = 0;
  virtual bool DeleteObject(uintptr_t object) = 0;

  // ---- advapi32: the registry ----------------------------------------------
  // All three return a Windows error code, 0 on success. `data` receives the
  // value; `size` is its capacity in, the value's size out.
  virtual int32_t RegOpenKeyExW(uintptr_t root, const char16_t* subKey, uint32_t options, uint32_t access,
                                uintptr_t& key) = 0;
  virtual int32_t RegQueryValueExW(uintptr_t key, const char16_t* name, uint32_t& type, base::Record& data,
                                   uint32_t& size) = 0;
  virtual int32_t RegCloseKey(uintptr_t key) = 0;

  // ---- ntdll ---------------------------------------------------------------
  // `versionInfo` starts with its size; an NTSTATUS, negative on failure.
  virtual int32_t RtlGetVersion(base::Record& versionInfo) = 0;
};
// NOLINTEND(readability-identifier-naming)

// The GlassApi the glass uses: the system binding in the Windows build, a
// Windows with none of these functions natively, unless a test installed one.
GlassApi& glassApi();

// Installs `api` for the scope's life (tests).
class ScopedGlassApi {
 public:
  explicit ScopedGlassApi(GlassApi& api);
  ~ScopedGlassApi();
  ScopedGlassApi(const ScopedGlassApi&) = delete;
  ScopedGlassApi& operator=(const ScopedGlassApi&) = delete;

 private:
  GlassApi* previous_;
};

// Windows constants and record layouts the glass uses.
namespace glass {
inline constexpr uint32_t kSpiGetHighContrast = 0x42;
inline constexpr uint32_t kHighContrastOn = 0x1;  // HCF_HIGHCONTRASTON
inline constexpr int32_t kGwlExStyle = -20;
inline constexpr uint64_t kNoRedirectionBitmap = 0x200000;  // WS_EX_NOREDIRECTIONBITMAP
inline constexpr uint32_t kUseImmersiveDarkMode = 20;       // DWMWA_USE_IMMERSIVE_DARK_MODE
inline constexpr uint32_t kSystemBackdropType = 38;         // DWMWA_SYSTEMBACKDROP_TYPE
inline constexpr uint32_t kTransientWindow = 3;             // DWMSBT_TRANSIENTWINDOW, the acrylic backdrop
inline constexpr uint32_t kFirstBackdropBuild = 22621;      // Windows 11 22H2
inline constexpr int32_t kAccentPolicyAttribute = 19;       // WCA_ACCENT_POLICY
inline constexpr uint32_t kAccentBlurBehind = 3;            // ACCENT_ENABLE_BLURBEHIND
// HKEY_CURRENT_USER, sign-extended as Windows defines it.
inline constexpr uintptr_t kCurrentUser = uintptr_t(intptr_t(int32_t(0x80000001)));
inline constexpr uint32_t kKeyRead = 0x20019;  // KEY_READ
inline constexpr uint32_t kRegDword = 4;       // REG_DWORD
inline constexpr char16_t kPersonalizeKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr char16_t kEnableTransparency[] = u"EnableTransparency";
inline constexpr uint32_t kDefaultDpi = 96;
inline constexpr int kCornerEllipseAt96 = 48;  // a corner radius of 24 logical pixels

// HIGHCONTRASTW: Size, Flags, then a pointer to the scheme's name.
namespace high_contrast {
inline constexpr size_t kSize = 16;
inline constexpr size_t kCbSize = 0;
inline constexpr size_t kFlags = 4;
}  // namespace high_contrast
// The accent policy: State, Flags, Tint, Animation.
namespace accent_policy {
inline constexpr size_t kSize = 16;
inline constexpr size_t kState = 0;
inline constexpr size_t kFlags = 4;
inline constexpr size_t kTint = 8;
inline constexpr size_t kAnimation = 12;
}  // namespace accent_policy
// WINDOWCOMPOSITIONATTRIBDATA: Attribute, Data (pointer), Size (SIZE_T).
namespace attribute_data {
inline constexpr size_t kSize = 24;
inline constexpr size_t kAttribute = 0;
inline constexpr size_t kData = 8;
inline constexpr size_t kDataSize = 16;
}  // namespace attribute_data
// RTL_OSVERSIONINFOEXW; RtlGetVersion fills the build of either layout.
namespace os_version {
inline constexpr size_t kSize = 284;
inline constexpr size_t kCbSize = 0;
inline constexpr size_t kBuildNumber = 12;
}  // namespace os_version
namespace rect {
inline constexpr size_t kSize = 16;
inline constexpr size_t kLeft = 0, kTop = 4, kRight = 8, kBottom = 12;
}  // namespace rect
}  // namespace glass

// Asks the desktop window manager for a translucent backdrop behind the
// flyout; true when it got one. Every refusal leaves the window opaque.
bool enableGlass(platform::Flyout& flyout);

// Whether the system's high-contrast mode is on (false when it cannot tell).
bool highContrastOn();

// The shaping function of `flyout`: gives its native window a rounded region
// scaled by its DPI, and does nothing while the size and DPI stay those it
// applied last. Must not outlive the flyout (it is the flyout's resized
// handler).
std::function<void()> glassShape(platform::Flyout& flyout);

// The faint light along the top and left edges of a card at `r`.
void drawGlassLight(toolkit::Painter& painter, toolkit::Rect r);

}  // namespace app
