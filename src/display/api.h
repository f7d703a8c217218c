// The seam between the display package and Windows: one virtual function per
// Windows function the package calls, with the Windows records passed as byte
// buffers of their documented sizes. The system binding (api_win32.cpp) is the
// product; tests install a simulated Windows. Every implementation must be
// safe to call from any thread.
#pragma once

#include <cstdint>

#include "base/record.h"

namespace display {

class Api {
 public:
  virtual ~Api() = default;

  // ---- user32: display devices and display configuration ----------------
  // `device` is a zero-terminated UTF-16 GDI name, or null for the adapters'
  // display sources. Non-zero on success, like the Windows call.
  virtual bool EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& displayDevice,
                                   uint32_t flags) = 0;
  // The three display-configuration calls return a Windows error code, 0 on success.
  virtual int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) = 0;
  // `paths` holds pathCount 72-byte records, `modes` modeCount 64-byte ones;
  // the counts are written back. No topology identifier is requested.
  virtual int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths, uint32_t& modeCount,
                                     base::Record& modes) = 0;
  // `packet` starts with a DISPLAYCONFIG_DEVICE_INFO_HEADER naming its type and size.
  virtual int32_t DisplayConfigGetDeviceInfo(base::Record& packet) = 0;

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------

  // ---- user32: display modes ----------------------------------------------

  // ---- gdi32: device contexts and gamma ramps -----------------------------

  // ---- power and input state ----------------------------------------------
};

// The Api every display operation uses: the system binding in the Windows
// build, a Windows with no displays in the native build, unless a test has
// installed another.
Api& CurrentApi();

// Installs `api` for the scope's life (tests). Not for concurrent use with
// display calls on other threads.
class ScopedApi {
 public:
  explicit ScopedApi(Api& api);
  ~ScopedApi();
  ScopedApi(const ScopedApi&) = delete;
  ScopedApi& operator=(const ScopedApi&) = delete;

 private:
  Api* previous_;
};

}  // namespace display
