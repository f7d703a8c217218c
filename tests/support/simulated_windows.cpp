#include "support/simulated_windows.h"

#include "base/text.h"
#include "display/records.h"

namespace support {

namespace rec = display;

size_t SimulatedWindows::AddSource(SimSource source) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  sources_.push_back(std::move(source));
  return sources_.size() - 1;
}

bool SimulatedWindows::EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& out,
                                           uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  ++enumCalls;
  if (out.size() != rec::displayDevice::size || out.U32(rec::displayDevice::cb) != rec::displayDevice::size)
    return false;  // Windows refuses a record whose size field is not set
  using namespace rec::displayDevice;
  if (!device) {
    if (index >= sources_.size()) return false;
    const SimSource& s = sources_[index];
    out.SetText(deviceName, nameUnits, s.gdiName);
    out.SetText(deviceString, textUnits, s.adapterString);
    out.SetU32(stateFlags, (s.attached ? 0x1u : 0u) | (s.primary ? 0x4u : 0u));
    out.SetText(deviceID, textUnits, "PCI\\VEN_1234&DEV_5678");
    return true;
  }
  std::string name = base::Utf16ToUtf8(std::u16string_view(device));
  for (const SimSource& s : sources_) {
    if (s.gdiName != name) continue;
    if (index >= s.monitors.size()) return false;
    const SimMonitorDevice& m = s.monitors[index];
    out.SetText(deviceName, nameUnits, s.gdiName + "\\Monitor" + std::to_string(index));
    out.SetText(deviceString, textUnits, m.description);
    out.SetU32(stateFlags, 0x3);
    out.SetText(deviceID, textUnits, (flags & 1) ? m.interfacePath : "MONITOR\\SIM0000");
    return true;
  }
  return false;
}

std::vector<size_t> SimulatedWindows::activePaths() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].attached && sources_[i].target) out.push_back(i);
  return out;
}

int32_t SimulatedWindows::GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (flags != 2) return 87;  // ERROR_INVALID_PARAMETER: only active paths are simulated
  if (bufferSizesStatus) return bufferSizesStatus;
  pathCount = static_cast<uint32_t>(activePaths().size());
  modeCount = pathCount * 2;
  return 0;
}

int32_t SimulatedWindows::QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths,
                                             uint32_t& modeCount, base::Record& modes) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (flags != 2) return 87;
  if (queryStatus) return queryStatus;
  std::vector<size_t> active = activePaths();
  if (pathCount < active.size() || paths.size() < pathCount * rec::pathInfo::size ||
      modes.size() < modeCount * rec::modeInfoSize)
    return 122;  // ERROR_INSUFFICIENT_BUFFER
  for (size_t i = 0; i < active.size(); ++i) {
    size_t base = i * rec::pathInfo::size;
    paths.SetU32(base + rec::pathInfo::sourceAdapter, kSimAdapterLow);
    paths.SetU32(base + rec::pathInfo::sourceId, static_cast<uint32_t>(active[i]));
    paths.SetU32(base + rec::pathInfo::targetAdapter, kSimAdapterLow);
    paths.SetU32(base + rec::pathInfo::targetId, kSimTargetIdBase + static_cast<uint32_t>(active[i]));
    paths.SetU32(base + rec::pathInfo::flags, 1);  // DISPLAYCONFIG_PATH_ACTIVE
  }
  pathCount = static_cast<uint32_t>(active.size());
  modeCount = pathCount * 2 <= modeCount ? pathCount * 2 : modeCount;
  return 0;
}

int32_t SimulatedWindows::DisplayConfigGetDeviceInfo(base::Record& packet) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  using namespace rec;
  if (packet.size() < deviceInfoHeader::length) return 87;
  uint32_t type = packet.U32(deviceInfoHeader::type);
  uint32_t size = packet.U32(deviceInfoHeader::size);
  if (size != packet.size() || packet.U32(deviceInfoHeader::adapterId) != kSimAdapterLow) return 87;
  uint32_t id = packet.U32(deviceInfoHeader::id);
  auto sourceFor = [&](uint32_t index) -> SimSource* {
    if (index >= sources_.size() || !sources_[index].target || !sources_[index].attached) return nullptr;
    return &sources_[index];
  };
  if (type == sourceDeviceName::type && size == sourceDeviceName::size) {
    SimSource* s = sourceFor(id);
    if (!s) return 87;
    if (sourceNameStatus) return sourceNameStatus;
    packet.SetText(sourceDeviceName::viewGdiDeviceName, sourceDeviceName::nameUnits, s->gdiName);
    return 0;
  }
  SimSource* s = id >= kSimTargetIdBase ? sourceFor(id - kSimTargetIdBase) : nullptr;
  if (!s) return 87;
  const SimTarget& t = *s->target;
  if (type == targetDeviceName::type && size == targetDeviceName::size) {
    if (t.nameFails) return 31;  // ERROR_GEN_FAILURE
    packet.SetU32(targetDeviceName::outputTechnology, t.outputTechnology);
    packet.SetText(targetDeviceName::friendlyName, targetDeviceName::friendlyNameUnits, t.friendlyName);
    std::string path = s->monitors.empty() ? std::string() : s->monitors[0].interfacePath;
    packet.SetText(targetDeviceName::devicePath, targetDeviceName::devicePathUnits, path);
    return 0;
  }
  if (type == targetPreferredMode::type && size == targetPreferredMode::size) {
    if (t.preferredFails) {
      // A failed call may still leave garbage behind; callers must not use it.
      packet.SetU32(targetPreferredMode::width, 12345);
      packet.SetU32(targetPreferredMode::height, 6789);
      return 31;
    }
    packet.SetU32(targetPreferredMode::width, t.preferredWidth);
    packet.SetU32(targetPreferredMode::height, t.preferredHeight);
    return 0;
  }
  return 87;
}

}  // namespace support
