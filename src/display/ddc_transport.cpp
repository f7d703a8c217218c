// The physical-monitor transport: binds a logical display to its single
// physical monitor through the monitor-configuration API and exchanges VCP
// values with it. Everything goes through display::Api.
//
// A display that Windows reports as several physical monitors (a cloned or
// combined output) is refused rather than guessed at, so a brightness command
// can never reach the wrong screen.
#include "display/ddc_transport.h"

#include <mutex>

#include "base/text.h"
#include "display/api.h"
#include "display/monitor.h"

namespace display {

namespace {

base::Error noPhysicalMonitor() { return base::Error::make("display: no physical monitor"); }

// Shared by every enumeration; the lock makes concurrent callers take turns.
std::mutex monitorHandlesMu;
std::vector<uintptr_t> monitorHandles;

}  // namespace

std::vector<uintptr_t> displayMonitors() {
  std::lock_guard<std::mutex> lock(monitorHandlesMu);
  monitorHandles.clear();
  currentApi().EnumDisplayMonitors([](uintptr_t monitor) {
    monitorHandles.push_back(monitor);
    return true;
  });
  return monitorHandles;
}

base::Result<std::unique_ptr<display::DDCTransport>> Monitor::ddcTransport() const {
  TRY_ERR(checkIdentity());
  Api& api = currentApi();
  uintptr_t match = 0;
  bool found = false;
  for (uintptr_t monitor : displayMonitors()) {
    base::Record info(monitor_info_ex::kSize);
    info.setU32(monitor_info_ex::kCbSize, monitor_info_ex::kSize);
    if (api.GetMonitorInfoW(monitor, info) &&
        info.text(monitor_info_ex::kDevice, monitor_info_ex::kDeviceUnits) == handle) {
      match = monitor;
      found = true;
      break;
    }
  }
  if (!found) return noPhysicalMonitor();

  uint32_t count = 0;
  if (!api.GetNumberOfPhysicalMonitorsFromHMONITOR(match, count) || count == 0 || count > kMaxPhysicalMonitors)
    return noPhysicalMonitor();
  base::Record monitors(static_cast<size_t>(count) * physical_monitor::kSize);
  if (!api.GetPhysicalMonitorsFromHMONITOR(match, count, monitors)) return noPhysicalMonitor();
  if (count == 1) return std::unique_ptr<display::DDCTransport>(std::make_unique<DxvaDDC>(std::move(monitors)));
  api.DestroyPhysicalMonitors(count, monitors);
  return base::Error::make("display: ambiguous logical display has multiple physical monitors; DDC disabled");
}

static_assert(sizeof(uintptr_t) == 8, "PHYSICAL_MONITOR handles are read as 8 bytes");

uintptr_t DxvaDDC::handle() const {
  return static_cast<uintptr_t>(monitors_.u32(physical_monitor::kHandle)) |
         static_cast<uintptr_t>(monitors_.u32(physical_monitor::kHandle + 4)) << 32;
}

VCPValue DxvaDDC::read(uint8_t code) {
  uint32_t type = 0, current = 0, maximum = 0;
  bool ok = currentApi().GetVCPFeatureAndVCPFeatureReply(handle(), code, type, current, maximum);
  return VCPValue{.current = current, .maximum = maximum, .ok = ok};
}

bool DxvaDDC::write(uint8_t code, int64_t value) {
  return currentApi().SetVCPFeature(handle(), code, static_cast<uint32_t>(value));
}

std::string DxvaDDC::capabilities() {
  Api& api = currentApi();
  uint32_t length = 0;
  if (!api.GetCapabilitiesStringLength(handle(), length)) return {};
  if (length == 0 || length > kMaxCapabilitiesLength) return {};
  std::string buffer(length, '\0');
  if (!api.CapabilitiesRequestAndCapabilitiesReply(handle(), buffer.data(), length)) return {};
  // Some monitors fill the buffer without a terminating zero; keep it whole.
  size_t end = buffer.find('\0');
  if (end != std::string::npos) buffer.resize(end);
  return buffer;
}

void DxvaDDC::close() {
  if (count_ == 0) return;
  currentApi().DestroyPhysicalMonitors(count_, monitors_);
  count_ = 0;
}

}  // namespace display
