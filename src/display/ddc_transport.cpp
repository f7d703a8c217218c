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

base::Error noPhysicalMonitor() { return base::Error::New("display: no physical monitor"); }

// Shared by every enumeration; the lock makes concurrent callers take turns.
std::mutex monitorHandlesMu;
std::vector<uintptr_t> monitorHandles;

}  // namespace

std::vector<uintptr_t> displayMonitors() {
  std::lock_guard<std::mutex> lock(monitorHandlesMu);
  monitorHandles.clear();
  CurrentApi().EnumDisplayMonitors([](uintptr_t monitor) {
    monitorHandles.push_back(monitor);
    return true;
  });
  return monitorHandles;
}

base::Result<std::unique_ptr<display::ddcTransport>> Monitor::ddcTransport() const {
  TRY_ERR(checkIdentity());
  Api& api = CurrentApi();
  uintptr_t match = 0;
  bool found = false;
  for (uintptr_t monitor : displayMonitors()) {
    base::Record info(monitorInfoEx::size);
    info.SetU32(monitorInfoEx::cbSize, monitorInfoEx::size);
    if (api.GetMonitorInfoW(monitor, info) &&
        info.Text(monitorInfoEx::device, monitorInfoEx::deviceUnits) == handle) {
      match = monitor;
      found = true;
      break;
    }
  }
  if (!found) return noPhysicalMonitor();

  uint32_t count = 0;
  if (!api.GetNumberOfPhysicalMonitorsFromHMONITOR(match, count) || count == 0 || count > kMaxPhysicalMonitors)
    return noPhysicalMonitor();
  base::Record monitors(static_cast<size_t>(count) * physicalMonitor::size);
  if (!api.GetPhysicalMonitorsFromHMONITOR(match, count, monitors)) return noPhysicalMonitor();
  if (count == 1) return std::unique_ptr<display::ddcTransport>(std::make_unique<dxvaDDC>(std::move(monitors)));
  api.DestroyPhysicalMonitors(count, monitors);
  return base::Error::New("display: ambiguous logical display has multiple physical monitors; DDC disabled");
}

static_assert(sizeof(uintptr_t) == 8, "PHYSICAL_MONITOR handles are read as 8 bytes");

uintptr_t dxvaDDC::handle() const {
  return static_cast<uintptr_t>(monitors_.U32(physicalMonitor::handle)) |
         static_cast<uintptr_t>(monitors_.U32(physicalMonitor::handle + 4)) << 32;
}

VCPValue dxvaDDC::read(uint8_t code) {
  uint32_t type = 0, current = 0, maximum = 0;
  bool ok = CurrentApi().GetVCPFeatureAndVCPFeatureReply(handle(), code, type, current, maximum);
  return VCPValue{.current = current, .maximum = maximum, .ok = ok};
}

bool dxvaDDC::write(uint8_t code, int64_t value) {
  return CurrentApi().SetVCPFeature(handle(), code, static_cast<uint32_t>(value));
}

std::string dxvaDDC::capabilities() {
  Api& api = CurrentApi();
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

void dxvaDDC::close() {
  if (count_ == 0) return;
  CurrentApi().DestroyPhysicalMonitors(count_, monitors_);
  count_ = 0;
}

}  // namespace display
