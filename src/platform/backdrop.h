// The flyout's backdrop and shape, decided by the platform: a translucent
// system backdrop behind the window where the system grants one
// (requestBackdrop), a rounded window region that follows its size and DPI
// (WindowRegion), and the high-contrast preference that rules the look out.
// Portable, so the native tests check every step on a simulated Windows; the
// Win32 flyout (win32/flyout_window.cpp) applies them to its window.
//
// Windows is reached through BackdropApi, in the style of display::Api: one
// virtual per Windows function, records as bytes at their documented sizes.
// The system binding (win32/backdrop_system.cpp) loads each function by name
// from the system directory on first use; natively there is no Windows
// (backdrop_posix.cpp) unless a test installs the simulated one.
#pragma once

#include <cstdint>
#include <optional>

#include "base/record.h"
#include "platform/platform.h"

namespace platform {

// Each function keeps the name of the Windows function it stands for.
// Windows, regions and registry keys travel as integers, 0 for none.
// NOLINTBEGIN(readability-identifier-naming)
class BackdropApi {
 public:
  virtual ~BackdropApi() = default;

  // ---- dwmapi --------------------------------------------------------------
  // All three return an HRESULT (negative on failure).
  virtual int32_t DwmIsCompositionEnabled(bool& enabled) = 0;
  // `value` is the attribute's record (4 bytes for the ones used here).
  virtual int32_t DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) = 0;
  // `margins` is the 16-byte MARGINS record.
  virtual int32_t DwmExtendFrameIntoClientArea(uintptr_t window, const base::Record& margins) = 0;

  // ---- user32 --------------------------------------------------------------
  // `data` is the record pvParam points at. Non-zero on success.
  virtual bool SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) = 0;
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

// The BackdropApi in use: the system binding in the Windows build, a Windows
// with none of these functions natively, unless a test installed one.
BackdropApi& backdropApi();

// Installs `api` for the scope's life (tests).
class ScopedBackdropApi {
 public:
  explicit ScopedBackdropApi(BackdropApi& api);
  ~ScopedBackdropApi();
  ScopedBackdropApi(const ScopedBackdropApi&) = delete;
  ScopedBackdropApi& operator=(const ScopedBackdropApi&) = delete;

 private:
  BackdropApi* previous_;
};

// Windows constants and record layouts the backdrop uses.
namespace backdrop {
inline constexpr uint32_t kSpiGetHighContrast = 0x42;
inline constexpr uint32_t kHighContrastOn = 0x1;        // HCF_HIGHCONTRASTON
inline constexpr uint32_t kUseImmersiveDarkMode = 20;   // DWMWA_USE_IMMERSIVE_DARK_MODE
inline constexpr uint32_t kSystemBackdropType = 38;     // DWMWA_SYSTEMBACKDROP_TYPE
inline constexpr uint32_t kTransientWindow = 3;         // DWMSBT_TRANSIENTWINDOW, the acrylic backdrop
inline constexpr uint32_t kNoBackdrop = 1;              // DWMSBT_NONE
inline constexpr uint32_t kFirstBackdropBuild = 22621;  // Windows 11 22H2
inline constexpr int32_t kAccentPolicyAttribute = 19;   // WCA_ACCENT_POLICY
inline constexpr uint32_t kAccentBlurBehind = 3;        // ACCENT_ENABLE_BLURBEHIND
inline constexpr uint32_t kAccentDisabled = 0;          // ACCENT_DISABLED
// HKEY_CURRENT_USER, sign-extended as Windows defines it.
inline constexpr uintptr_t kCurrentUser = uintptr_t(intptr_t(int32_t(0x80000001)));
inline constexpr uint32_t kKeyRead = 0x20019;  // KEY_READ
inline constexpr uint32_t kRegDword = 4;       // REG_DWORD
inline constexpr char16_t kPersonalizeKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr char16_t kEnableTransparency[] = u"EnableTransparency";
inline constexpr uint32_t kDefaultDpi = 96;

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
// MARGINS: the left, right, top and bottom widths; -1 on every side extends
// the frame over the whole client area.
namespace margins {
inline constexpr size_t kSize = 16;
inline constexpr size_t kLeft = 0, kRight = 4, kTop = 8, kBottom = 12;
}  // namespace margins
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
}  // namespace backdrop

// Asks the desktop window manager for a translucent backdrop behind
// `window` and says which it got: acrylic (the system backdrop, from
// Windows 11 22H2, with the frame extended over the client area so it shows
// through all of it), blur-behind (the accent policy), else opaque. Only a
// window `composed` on the GPU (WS_EX_NOREDIRECTIONBITMAP) shows what lies
// behind it; high contrast, transparency effects turned off and no
// composition leave every window opaque. Asked again for a window that has
// `granted` from an earlier request (a kept window, a changed system
// setting), it keeps what still holds and takes back what no longer does.
Backdrop requestBackdrop(uintptr_t window, bool composed, Backdrop granted = Backdrop::kOpaque);

// Whether the system's high-contrast mode is on (false when it cannot tell).
bool highContrastOn();

// A window's rounded region, corners of `radius` DIPs scaled by the window's
// DPI; apply() does nothing while the size and DPI stay those it applied last.
class WindowRegion {
 public:
  explicit WindowRegion(int radius) : radius_(radius) {}
  void apply(uintptr_t window);

 private:
  struct Applied {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 0;
    friend bool operator==(const Applied&, const Applied&) = default;
  };
  int radius_;
  Applied applied_;
};

}  // namespace platform
