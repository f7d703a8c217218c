// Layouts of the Windows records the display package reads and writes:
// offsets in bytes, text arrays in UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/record.h"

namespace display {

// DISPLAY_DEVICEW
namespace displayDevice {
inline constexpr size_t size = 840;
inline constexpr size_t cb = 0;
inline constexpr size_t deviceName = 4;     // 32 units
inline constexpr size_t deviceString = 68;  // 128 units
inline constexpr size_t stateFlags = 324;
inline constexpr size_t deviceID = 328;     // 128 units
inline constexpr size_t deviceKey = 584;    // 128 units
inline constexpr size_t nameUnits = 32;
inline constexpr size_t textUnits = 128;
}  // namespace displayDevice

// A DISPLAY_DEVICEW with its size field set, as every call expects.
inline base::Record newDisplayDevice() {
  base::Record r(displayDevice::size);
  r.SetU32(displayDevice::cb, displayDevice::size);
  return r;
}

// LUID: LowPart u32 at 0, HighPart i32 at 4.
inline constexpr size_t luidSize = 8;

// DISPLAYCONFIG_DEVICE_INFO_HEADER
namespace deviceInfoHeader {
inline constexpr size_t length = 20;
inline constexpr size_t type = 0;
inline constexpr size_t size = 4;
inline constexpr size_t adapterId = 8;
inline constexpr size_t id = 16;
}  // namespace deviceInfoHeader

// DISPLAYCONFIG_PATH_INFO; only the source and target words are read.
namespace pathInfo {
inline constexpr size_t size = 72;
inline constexpr size_t sourceAdapter = 0;
inline constexpr size_t sourceId = 8;
inline constexpr size_t targetAdapter = 20;
inline constexpr size_t targetId = 28;
inline constexpr size_t flags = 68;
}  // namespace pathInfo

// DISPLAYCONFIG_MODE_INFO: supplied to QueryDisplayConfig, never read.
inline constexpr size_t modeInfoSize = 64;

// DISPLAYCONFIG_SOURCE_DEVICE_NAME
namespace sourceDeviceName {
inline constexpr uint32_t type = 1;
inline constexpr uint32_t size = 84;
inline constexpr size_t viewGdiDeviceName = 20;  // 32 units
inline constexpr size_t nameUnits = 32;
}  // namespace sourceDeviceName

// DISPLAYCONFIG_TARGET_DEVICE_NAME
namespace targetDeviceName {
inline constexpr uint32_t type = 2;
inline constexpr uint32_t size = 420;
inline constexpr size_t flags = 20;
inline constexpr size_t outputTechnology = 24;
inline constexpr size_t edidManufactureId = 28;
inline constexpr size_t edidProductCodeId = 30;
inline constexpr size_t connectorInstance = 32;
inline constexpr size_t friendlyName = 36;   // 64 units
inline constexpr size_t friendlyNameUnits = 64;
inline constexpr size_t devicePath = 164;    // 128 units
inline constexpr size_t devicePathUnits = 128;
}  // namespace targetDeviceName

// DISPLAYCONFIG_TARGET_PREFERRED_MODE; the signal description after the size is not read.
namespace targetPreferredMode {
inline constexpr uint32_t type = 3;
inline constexpr uint32_t size = 80;
inline constexpr size_t width = 20;
inline constexpr size_t height = 24;
}  // namespace targetPreferredMode

}  // namespace display
