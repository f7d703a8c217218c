// Layouts of the Windows records the display package reads and writes:
// offsets in bytes, text arrays in UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/record.h"

namespace display {

// The layouts keep the Windows field names, so each offset can be checked
// against the documentation.
// NOLINTBEGIN(readability-identifier-naming)

// DISPLAY_DEVICEW
namespace displayDevice {
inline constexpr size_t size = 840;
inline constexpr size_t cb = 0;
inline constexpr size_t deviceName = 4;     // 32 units
inline constexpr size_t deviceString = 68;  // 128 units
inline constexpr size_t stateFlags = 324;
inline constexpr size_t deviceID = 328;   // 128 units
inline constexpr size_t deviceKey = 584;  // 128 units
inline constexpr size_t nameUnits = 32;
inline constexpr size_t textUnits = 128;
}  // namespace displayDevice

// A DISPLAY_DEVICEW with its size field set, as every call expects.
inline base::Record newDisplayDevice() {
  base::Record r(displayDevice::size);
  r.setU32(displayDevice::cb, displayDevice::size);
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
inline constexpr size_t friendlyName = 36;  // 64 units
inline constexpr size_t friendlyNameUnits = 64;
inline constexpr size_t devicePath = 164;  // 128 units
inline constexpr size_t devicePathUnits = 128;
}  // namespace targetDeviceName

// DISPLAYCONFIG_TARGET_PREFERRED_MODE; the signal description after the size is not read.
namespace targetPreferredMode {
inline constexpr uint32_t type = 3;
inline constexpr uint32_t size = 80;
inline constexpr size_t width = 20;
inline constexpr size_t height = 24;
}  // namespace targetPreferredMode

// DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO: the bit field word after the header.
namespace advancedColorInfo {
inline constexpr uint32_t type = 9;
inline constexpr uint32_t size = 32;
inline constexpr size_t value = 20;
inline constexpr uint32_t advancedColorSupported = 0x1;
inline constexpr uint32_t advancedColorEnabled = 0x2;
}  // namespace advancedColorInfo

// DISPLAYCONFIG_SDR_WHITE_LEVEL: thousandths of 80 nits.
namespace sdrWhiteLevel {
inline constexpr uint32_t type = 11;
inline constexpr uint32_t size = 24;
inline constexpr size_t SDRWhiteLevel = 20;
}  // namespace sdrWhiteLevel

// DEVMODEW as used for displays, with no driver-extra bytes. Every read
// starts from newDevMode(): size set, everything else zero.
namespace devMode {
inline constexpr size_t size = 220;
inline constexpr size_t deviceName = 0;  // 32 units
inline constexpr size_t specVersion = 64;
inline constexpr size_t driverVersion = 66;
inline constexpr size_t dmSize = 68;
inline constexpr size_t driverExtra = 70;
inline constexpr size_t fields = 72;
inline constexpr size_t positionX = 76;
inline constexpr size_t positionY = 80;
inline constexpr size_t displayOrientation = 84;
inline constexpr size_t displayFixedOutput = 88;
inline constexpr size_t color = 92;
inline constexpr size_t duplex = 94;
inline constexpr size_t yResolution = 96;
inline constexpr size_t ttOption = 98;
inline constexpr size_t collate = 100;
inline constexpr size_t formName = 102;  // 32 units
inline constexpr size_t logPixels = 166;
inline constexpr size_t bitsPerPel = 168;
inline constexpr size_t pelsWidth = 172;
inline constexpr size_t pelsHeight = 176;
inline constexpr size_t displayFlags = 180;
inline constexpr size_t displayFrequency = 184;
inline constexpr size_t icmMethod = 188;
inline constexpr size_t icmIntent = 192;
inline constexpr size_t mediaType = 196;
inline constexpr size_t ditherType = 200;
inline constexpr size_t reserved1 = 204;
inline constexpr size_t reserved2 = 208;
inline constexpr size_t panningWidth = 212;
inline constexpr size_t panningHeight = 216;
inline constexpr size_t nameUnits = 32;

inline constexpr uint32_t dmBitsPerPel = 0x40000;
inline constexpr uint32_t dmPelsWidth = 0x80000;
inline constexpr uint32_t dmPelsHeight = 0x100000;
inline constexpr uint32_t dmDisplayFrequency = 0x400000;
inline constexpr uint32_t dmInterlaced = 0x2;  // in dmDisplayFlags
}  // namespace devMode

inline base::Record newDevMode() {
  base::Record r(devMode::size);
  r.setU16(devMode::dmSize, devMode::size);
  return r;
}

// The gamma ramp GetDeviceGammaRamp and SetDeviceGammaRamp exchange: 256
// u16 entries of red, then green, then blue.
namespace gammaRampRecord {
inline constexpr size_t entries = 256;
inline constexpr size_t size = 3 * entries * 2;
}  // namespace gammaRampRecord

// LASTINPUTINFO: cbSize (set to 8) and dwTime, the tick of the last input.
namespace lastInputInfo {
inline constexpr size_t size = 8;
inline constexpr size_t cbSize = 0;
inline constexpr size_t time = 4;
}  // namespace lastInputInfo

// GUID as laid out in memory: Data1 u32, Data2 u16, Data3 u16, Data4 8 bytes.
inline constexpr size_t guidSize = 16;
inline base::Record newGuid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]) {
  base::Record r(guidSize);
  r.setU32(0, data1);
  r.setU16(4, data2);
  r.setU16(6, data3);
  for (size_t i = 0; i < 8; ++i) r.data()[8 + i] = data4[i];
  return r;
}

// NOLINTEND(readability-identifier-naming)

}  // namespace display
