// How bytes reach a monitor over DDC/CI: one blocking exchange per call.
// The channel (ddc.h) serialises the calls; a transport itself is not safe
// for concurrent use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/record.h"

namespace display {

// One VCP reading: current and maximum value and whether the monitor answered.
struct VCPValue {
  int64_t current = 0;
  int64_t maximum = 0;
  bool ok = false;
};

class DDCTransport {
 public:
  virtual ~DDCTransport() = default;
  // Empty when the monitor gives none.
  virtual std::string capabilities() = 0;
  // Releases the physical-monitor handles; a second call does nothing.
  virtual void close() = 0;
  virtual VCPValue read(uint8_t code) = 0;
  virtual bool write(uint8_t code, int64_t value) = 0;
};

// PHYSICAL_MONITOR
namespace physical_monitor {
inline constexpr size_t kSize = 264;
inline constexpr size_t kHandle = 0;       // 8-byte HANDLE
inline constexpr size_t kDescription = 8;  // 128 units
inline constexpr size_t kDescriptionUnits = 128;
}  // namespace physical_monitor

// MONITORINFOEXW
namespace monitor_info_ex {
inline constexpr size_t kSize = 104;
inline constexpr size_t kCbSize = 0;
inline constexpr size_t kRcMonitor = 4;  // RECT, 4 × i32
inline constexpr size_t kRcWork = 20;    // RECT, 4 × i32
inline constexpr size_t kFlags = 36;
inline constexpr size_t kDevice = 40;  // 32 units
inline constexpr size_t kDeviceUnits = 32;
}  // namespace monitor_info_ex

// The most physical monitors one display handle may report before the count
// is taken for garbage.
inline constexpr uint32_t kMaxPhysicalMonitors = 64;
// The longest capabilities string requested; MCCS strings are a few hundred
// bytes, so anything longer is a broken answer.
inline constexpr uint32_t kMaxCapabilitiesLength = 65536;

// The transport over the Windows monitor-configuration API (dxva2), holding
// the one physical monitor of a logical display.
class DxvaDDC final : public DDCTransport {
 public:
  // `monitors` holds one PHYSICAL_MONITOR record.
  explicit DxvaDDC(base::Record monitors) : monitors_(std::move(monitors)), count_(1) {}
  ~DxvaDDC() override { close(); }

  std::string capabilities() override;
  void close() override;
  VCPValue read(uint8_t code) override;
  bool write(uint8_t code, int64_t value) override;

 private:
  uintptr_t handle() const;

  base::Record monitors_;
  uint32_t count_;  // 0 once closed
};

// The desktop's monitor handles (HMONITOR), in Windows' order. Calls from
// several tasks take turns: they share one process-wide list.
std::vector<uintptr_t> displayMonitors();

}  // namespace display
