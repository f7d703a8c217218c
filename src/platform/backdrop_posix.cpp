// Natively there is no Windows: composition is off, every call fails the way
// Windows reports "not there", so every flyout stays opaque.
#include "platform/backdrop.h"

namespace platform {

namespace {

constexpr int32_t kNotImplemented = int32_t(0x80004001);  // E_NOTIMPL
constexpr int32_t kFileNotFound = 2;                      // ERROR_FILE_NOT_FOUND
constexpr int32_t kNotSupported = int32_t(0xC00000BB);    // STATUS_NOT_SUPPORTED

// Holds no state, so one shared instance can serve all callers.
class NoBackdropWindows final : public BackdropApi {
 public:
  // The flag is written as well as the failure code, so a caller that looks only at `enabled` also
  // sees composition off.
  int32_t DwmIsCompositionEnabled(bool& enabled) override {
    enabled = false;
    return kNotImplemented;
  }
  int32_t DwmSetWindowAttribute(uintptr_t, uint32_t, const base::Record&) override { return kNotImplemented; }
  int32_t DwmExtendFrameIntoClientArea(uintptr_t, const base::Record&) override { return kNotImplemented; }
  bool SystemParametersInfoW(uint32_t, uint32_t, base::Record&, uint32_t) override { return false; }
  std::optional<bool> SetWindowCompositionAttribute(uintptr_t, base::Record&) override { return std::nullopt; }
  bool GetClientRect(uintptr_t, base::Record&) override { return false; }
  uint32_t GetDpiForWindow(uintptr_t) override { return 0; }
  int32_t SetWindowRgn(uintptr_t, uintptr_t, bool) override { return 0; }
  uintptr_t CreateRoundRectRgn(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  bool DeleteObject(uintptr_t) override { return false; }
  // `key` is zeroed on failure, so the caller never holds an indeterminate handle. The registry
  // calls return plain Win32 codes, where any nonzero value is a failure, unlike the negative
  // HRESULTs above.
  int32_t RegOpenKeyExW(uintptr_t, const char16_t*, uint32_t, uint32_t, uintptr_t& key) override {
    key = 0;
    return kFileNotFound;
  }
  int32_t RegQueryValueExW(uintptr_t, const char16_t*, uint32_t&, base::Record&, uint32_t&) override {
    return kFileNotFound;
  }
  // Zero is ERROR_SUCCESS: closing is the one call here that reports success.
  int32_t RegCloseKey(uintptr_t) override { return 0; }
  int32_t RtlGetVersion(base::Record&) override { return kNotSupported; }
};

}  // namespace

// The static is built on the first call and lives until the program exits; callers borrow the
// reference and must not delete it.
BackdropApi& defaultBackdropApi() {
  static NoBackdropWindows api;
  return api;
}

}  // namespace platform
