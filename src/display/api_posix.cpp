// Natively there is no Windows: every call fails the way Windows reports
// "nothing there", so enumeration yields an empty list.
#include "display/api.h"

namespace display {

namespace {

constexpr int32_t kErrorNotSupported = 50;  // ERROR_NOT_SUPPORTED

class NoWindows final : public Api {
 public:
  bool EnumDisplayDevicesW(const char16_t*, uint32_t, base::Record&, uint32_t) override { return false; }
  int32_t GetDisplayConfigBufferSizes(uint32_t, uint32_t&, uint32_t&) override { return kErrorNotSupported; }
  int32_t QueryDisplayConfig(uint32_t, uint32_t&, base::Record&, uint32_t&, base::Record&) override {
    return kErrorNotSupported;
  }
  int32_t DisplayConfigGetDeviceInfo(base::Record&) override { return kErrorNotSupported; }
};

}  // namespace

Api& defaultApi() {
  static NoWindows api;
  return api;
}

}  // namespace display
