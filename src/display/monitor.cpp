/*
 * Builds the list of monitors by joining two Windows interfaces. EnumDisplayDevicesW supplies the
 * GDI names, the state flags and the device path used as identity; the display-configuration calls
 * supply the friendly name, connection, preferred size and HDR state. The GDI name links them: a
 * configuration path belongs to a monitor when its source reports that name. Nothing is cached
 * between calls, so a GDI name may have passed to another monitor since the list was built, which
 * checkIdentity detects by deriving the identity again.
 */
#include "display/monitor.h"

#include <cstddef>

#include "base/text.h"
#include "display/api.h"
#include "display/records.h"

namespace display {

namespace {

constexpr uint32_t kAttachedToDesktop = 0x1;     // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
constexpr uint32_t kPrimaryDevice = 0x4;         // DISPLAY_DEVICE_PRIMARY_DEVICE
constexpr uint32_t kGetDeviceInterfaceName = 1;  // EDD_GET_DEVICE_INTERFACE_NAME
constexpr uint32_t kOnlyActivePaths = 2;         // QDC_ONLY_ACTIVE_PATHS

// With a null `device`, `index` counts display outputs; with a GDI name it counts the monitors on
// that output. `out` is replaced before each call, so text needed from an earlier one must be
// copied out first.
bool enumDevice(Api& api, const char16_t* device, uint32_t index, base::Record& out, uint32_t flags) {
  out = newDisplayDevice();
  return api.EnumDisplayDevicesW(device, index, out, flags);
}

// Asks for one DISPLAYCONFIG_*_DEVICE_INFO packet about an adapter and id.
base::Record deviceInfo(Api& api, uint32_t type, uint32_t size, const base::Record& adapter, uint32_t id,
                        int32_t& status) {
  // Adapter and id go in together because an id is unique only within its adapter. The packet is
  // returned even when the call fails, so callers must check `status` for 0 before reading it.
  base::Record packet(size);
  packet.setU32(deviceInfoHeader::type, type);
  packet.setU32(deviceInfoHeader::size, size);
  packet.put(deviceInfoHeader::adapterId, adapter);
  packet.setU32(deviceInfoHeader::id, id);
  status = api.DisplayConfigGetDeviceInfo(packet);
  return packet;
}

}  // namespace

std::string Monitor::id() const { return identity.empty() ? deviceID() : identity; }

// The prefix tells a device path, which follows the monitor, from a GDI name, which stays with the
// output. The GDI form is the fallback when no single monitor path can be had.
std::string Monitor::deviceID() const {
  if (handle.empty()) return {};
  Api& api = currentApi();
  std::u16string deviceName = device();
  base::Record record(displayDevice::size);
  if (!enumDevice(api, deviceName.c_str(), 0, record, kGetDeviceInterfaceName)) return "gdi:" + handle;
  std::string path = record.text(displayDevice::deviceID, displayDevice::textUnits);
  // A second monitor on one source is a cloned output: no single identity.
  if (enumDevice(api, deviceName.c_str(), 1, record, kGetDeviceInterfaceName)) return "gdi:" + handle;
  // Without this, every monitor lacking a path would share the bare identity "device:".
  if (path.empty()) return "gdi:" + handle;
  return "device:" + path;
}

std::u16string Monitor::device() const { return base::utf8ToUtf16(handle); }

// A monitor without a stored identity passes unchecked. One listed as "device:..." also fails once
// its output is cloned, since deviceID then answers "gdi:...".
base::Error Monitor::checkIdentity() const {
  if (!identity.empty() && deviceID() != identity)
    return base::Error::make("display: monitor identity changed; refresh displays");
  return {};
}

std::vector<Monitor> all() {
  Api& api = currentApi();
  std::vector<Monitor> monitors;
  base::Record record(displayDevice::size);
  // The first index Windows refuses ends the list; outputs not attached to the desktop are skipped
  // but still use up an index.
  for (uint32_t index = 0; enumDevice(api, nullptr, index, record, 0); ++index) {
    uint32_t state = record.u32(displayDevice::stateFlags);
    if (!(state & kAttachedToDesktop)) continue;
    Monitor m;
    m.handle = record.text(displayDevice::deviceName, displayDevice::nameUnits);
    m.identity = Monitor{.handle = m.handle}.deviceID();
    TargetInfo target = targetInfo(m.handle);
    m.name = target.name;
    m.connection = target.connection;
    m.nativeWidth = target.width;
    m.nativeHeight = target.height;
    m.hdr = target.hdr;
    // `record` still holds this output's entry, because deviceID and targetInfo fill records of
    // their own.
    if (m.name.empty()) m.name = monitorString(record.utf16(displayDevice::deviceName, displayDevice::nameUnits));
    if (m.name.empty()) m.name = "Monitor";
    // The primary goes to the front and the rest keep their order: with the second of three as
    // primary, the result is 2, 1, 3.
    if (state & kPrimaryDevice) {
      monitors.insert(monitors.begin(), std::move(m));
    } else {
      monitors.push_back(std::move(m));
    }
  }
  return monitors;
}

namespace {

// The display-configuration target driven by the source with GDI name
// `handle`: its adapter and id.
struct TargetOf {
  base::Record adapter;
  uint32_t id = 0;
};

// Gives the first active path whose source has this name, so a cloned output yields only one of
// its targets.
std::optional<TargetOf> targetOf(Api& api, const std::string& handle) {
  uint32_t pathCount = 0, modeCount = 0;
  if (api.GetDisplayConfigBufferSizes(kOnlyActivePaths, pathCount, modeCount) != 0 || pathCount == 0)
    return std::nullopt;
  // Widened before multiplying, so the byte count is not computed in 32 bits.
  base::Record paths(static_cast<size_t>(pathCount) * pathInfo::size);
  base::Record modes(static_cast<size_t>(modeCount == 0 ? 1 : modeCount) * modeInfoSize);
  uint32_t modeSlots = modeCount == 0 ? 1 : modeCount;
  // Kept because the query overwrites `pathCount`. If the topology grows between the two calls,
  // the query fails for lack of room and nothing is returned.
  uint32_t pathSlots = pathCount;
  if (api.QueryDisplayConfig(kOnlyActivePaths, pathCount, paths, modeSlots, modes) != 0) return std::nullopt;
  // The counts written back bound the walk, never past what was allocated.
  uint32_t walk = pathCount < pathSlots ? pathCount : pathSlots;
  for (uint32_t i = 0; i < walk; ++i) {
    base::Record path = paths.slice(static_cast<size_t>(i) * pathInfo::size, pathInfo::size);
    base::Record sourceAdapter = path.slice(pathInfo::sourceAdapter, luidSize);
    int32_t status = 0;
    base::Record source = deviceInfo(api, sourceDeviceName::type, sourceDeviceName::size, sourceAdapter,
                                     path.u32(pathInfo::sourceId), status);
    if (status != 0 || source.text(sourceDeviceName::viewGdiDeviceName, sourceDeviceName::nameUnits) != handle)
      continue;
    return TargetOf{.adapter = path.slice(pathInfo::targetAdapter, luidSize), .id = path.u32(pathInfo::targetId)};
  }
  return std::nullopt;
}

// The target's advanced colour word; none when the call fails.
std::optional<uint32_t> advancedColourWord(Api& api, const TargetOf& target) {
  int32_t status = 0;
  base::Record info =
      deviceInfo(api, advancedColorInfo::type, advancedColorInfo::size, target.adapter, target.id, status);
  if (status != 0) return std::nullopt;
  return info.u32(advancedColorInfo::value);
}

}  // namespace

// Walks the paths as targetOf does, but a target whose name cannot be read is passed over for a
// later path with the same source. With no match, every field keeps its default.
TargetInfo targetInfo(const std::string& handle) {
  Api& api = currentApi();
  uint32_t pathCount = 0, modeCount = 0;
  if (api.GetDisplayConfigBufferSizes(kOnlyActivePaths, pathCount, modeCount) != 0 || pathCount == 0) return {};
  base::Record paths(static_cast<size_t>(pathCount) * pathInfo::size);
  base::Record modes(static_cast<size_t>(modeCount == 0 ? 1 : modeCount) * modeInfoSize);
  uint32_t modeSlots = modeCount == 0 ? 1 : modeCount;
  uint32_t pathSlots = pathCount;
  if (api.QueryDisplayConfig(kOnlyActivePaths, pathCount, paths, modeSlots, modes) != 0) return {};
  // The counts written back bound the walk, never past what was allocated.
  uint32_t walk = pathCount < pathSlots ? pathCount : pathSlots;
  for (uint32_t i = 0; i < walk; ++i) {
    base::Record path = paths.slice(static_cast<size_t>(i) * pathInfo::size, pathInfo::size);
    base::Record sourceAdapter = path.slice(pathInfo::sourceAdapter, luidSize);
    base::Record targetAdapter = path.slice(pathInfo::targetAdapter, luidSize);
    int32_t status = 0;
    base::Record source = deviceInfo(api, sourceDeviceName::type, sourceDeviceName::size, sourceAdapter,
                                     path.u32(pathInfo::sourceId), status);
    if (status != 0 || source.text(sourceDeviceName::viewGdiDeviceName, sourceDeviceName::nameUnits) != handle)
      continue;
    base::Record target = deviceInfo(api, targetDeviceName::type, targetDeviceName::size, targetAdapter,
                                     path.u32(pathInfo::targetId), status);
    if (status != 0) continue;
    // Its status is not checked: a failed read leaves the size at zero.
    base::Record preferred = deviceInfo(api, targetPreferredMode::type, targetPreferredMode::size, targetAdapter,
                                        path.u32(pathInfo::targetId), status);
    // Taken from the preferred-mode read alone: when that fails, the size is 0 by 0 but name,
    // connection and HDR state are still returned.
    const bool sized = status == 0;
    std::optional<uint32_t> colour =
        advancedColourWord(api, TargetOf{.adapter = targetAdapter, .id = path.u32(pathInfo::targetId)});
    return TargetInfo{
        .name = target.text(targetDeviceName::friendlyName, targetDeviceName::friendlyNameUnits),
        .connection = outputTechnology(target.u32(targetDeviceName::outputTechnology)),
        .width = sized ? preferred.u32(targetPreferredMode::width) : 0,
        .height = sized ? preferred.u32(targetPreferredMode::height) : 0,
        .hdr = colour && (*colour & advancedColorInfo::advancedColorEnabled) != 0,
    };
  }
  return {};
}

// The colour word and the white level are read independently, so one failing leaves only its own
// fields at their defaults.
AdvancedColour advancedColour(const std::string& handle) {
  Api& api = currentApi();
  std::optional<TargetOf> found = targetOf(api, handle);
  if (!found) return {};
  AdvancedColour out;
  if (std::optional<uint32_t> word = advancedColourWord(api, *found)) {
    out.supported = (*word & advancedColorInfo::advancedColorSupported) != 0;
    out.enabled = (*word & advancedColorInfo::advancedColorEnabled) != 0;
  }
  int32_t status = 0;
  base::Record white = deviceInfo(api, sdrWhiteLevel::type, sdrWhiteLevel::size, found->adapter, found->id, status);
  // The level is in thousandths of 80 nits: 1000 gives 80 and 2500 gives 200. Dividing by 1000.0
  // keeps the fraction, so 1500 gives 120 rather than 80.
  if (status == 0) out.sdrWhiteNits = white.u32(sdrWhiteLevel::SDRWhiteLevel) / 1000.0 * 80;
  return out;
}

// Describes only the first monitor on the output; empty when there is none.
std::string monitorString(const std::u16string& device) {
  base::Record record(displayDevice::size);
  if (!enumDevice(currentApi(), device.c_str(), 0, record, 0)) return {};
  return record.text(displayDevice::deviceString, displayDevice::textUnits);
}

// Embedded links share one label meaning built-in, so DisplayPort is named only when external (10,
// not 11). An unlisted code gives an empty string.
std::string outputTechnology(uint32_t technology) {
  switch (technology) {
    case 0: return "VGA";  // HD15
    case 4: return "DVI";
    case 5: return "HDMI";
    case 10: return "DisplayPort";  // external
    case 6:                         // LVDS
    case 11:                        // DisplayPort, embedded
    case 13:                        // UDI, embedded
    case 0x80000000u:               // internal
      return "内置";
    default: return {};
  }
}

}  // namespace display
