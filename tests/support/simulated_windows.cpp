/*
 * Answers display and monitor calls from tables that a test fills in first: sources_ for display
 * devices and display configuration, displays_ for monitor handles and what lies behind them.
 * Callers move between calls by ids: QueryDisplayConfig hands out source and target ids that
 * DisplayConfigGetDeviceInfo turns back into an index, and GetPhysicalMonitorsFromHMONITOR hands
 * out handles that the VCP and capabilities calls look up until DestroyPhysicalMonitors erases
 * them. The public methods here lock mu_, while activePaths, displayFor and physicalFor take no
 * lock and rely on their caller's.
 */
#include "support/simulated_windows.h"

#include "base/text.h"
#include "display/ddc_transport.h"
#include "display/records.h"

namespace support {

namespace rec = display;

// Growing the vector can move its elements, so a reference obtained earlier from source() must not
// be used after another add. The returned index stays good, because sources are only appended.
size_t SimulatedWindows::addSource(SimSource source) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  sources_.push_back(std::move(source));
  return sources_.size() - 1;
}

bool SimulatedWindows::EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& out, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Counted before the checks, so a refused call counts too.
  ++enumCalls;
  if (out.size() != rec::displayDevice::size || out.u32(rec::displayDevice::cb) != rec::displayDevice::size)
    return false;  // Windows refuses a record whose size field is not set
  using namespace rec::displayDevice;
  // A null device lists the sources themselves; a name lists the monitors on that source. Either
  // way, false for an index past the end is how the caller learns to stop.
  if (!device) {
    if (index >= sources_.size()) return false;
    const SimSource& s = sources_[index];
    out.setText(deviceName, nameUnits, s.gdiName);
    out.setText(deviceString, textUnits, s.adapterString);
    // An attached primary source gives 0x5, an attached secondary one 0x1, and a detached one that
    // is not primary 0.
    out.setU32(stateFlags, (s.attached ? 0x1u : 0u) | (s.primary ? 0x4u : 0u));
    out.setText(deviceID, textUnits, "PCI\\VEN_1234&DEV_5678");
    return true;
  }
  std::string name = base::utf16ToUtf8(std::u16string_view(device));
  for (const SimSource& s : sources_) {
    if (s.gdiName != name) continue;
    // The first source with a matching name settles the answer, so a second source with the same
    // gdiName would not be reached.
    if (index >= s.monitors.size()) return false;
    const SimMonitorDevice& m = s.monitors[index];
    out.setText(deviceName, nameUnits, s.gdiName + "\\Monitor" + std::to_string(index));
    out.setText(deviceString, textUnits, m.description);
    out.setU32(stateFlags, 0x3);
    // Bit 0 is EDD_GET_DEVICE_INTERFACE_NAME; without it the caller gets a plain hardware id that
    // is the same for each monitor.
    out.setText(deviceID, textUnits, (flags & 1) ? m.interfacePath : "MONITOR\\SIM0000");
    return true;
  }
  return false;
}

// Gives indices into sources_ in ascending order, not positions among the active ones: with source
// 1 detached and sources 0 and 2 driving targets, the result is {0, 2}.
std::vector<size_t> SimulatedWindows::activePaths() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].attached && sources_[i].target) out.push_back(i);
  return out;
}

int32_t SimulatedWindows::GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (flags != 2) return 87;  // ERROR_INVALID_PARAMETER: only active paths are simulated
  // A forced status returns before the counts are written, so the caller's variables keep their
  // old values.
  if (bufferSizesStatus) return bufferSizesStatus;
  pathCount = static_cast<uint32_t>(activePaths().size());
  // Room for one source mode and one target mode per path: three active paths report six modes.
  modeCount = pathCount * 2;
  return 0;
}

int32_t SimulatedWindows::QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths,
                                             uint32_t& modeCount, base::Record& modes) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (flags != 2) return 87;
  if (queryStatus) return queryStatus;
  std::vector<size_t> active = activePaths();
  // On entry the counts are the caller's capacities. They must cover the active paths, and each
  // record must really be as large as its count claims; a pathCount of 1 with two active sources
  // is refused.
  if (pathCount < active.size() || paths.size() < pathCount * rec::pathInfo::size ||
      modes.size() < modeCount * rec::modeInfoSize)
    return 122;  // ERROR_INSUFFICIENT_BUFFER
  for (size_t i = 0; i < active.size(); ++i) {
    size_t base = i * rec::pathInfo::size;
    paths.setU32(base + rec::pathInfo::sourceAdapter, kSimAdapterLow);
    // The ids come from the index in sources_, not from the loop position, so they survive gaps:
    // for active sources {0, 2} the second path gets source id 2 and target id 0x102.
    paths.setU32(base + rec::pathInfo::sourceId, static_cast<uint32_t>(active[i]));
    paths.setU32(base + rec::pathInfo::targetAdapter, kSimAdapterLow);
    paths.setU32(base + rec::pathInfo::targetId, kSimTargetIdBase + static_cast<uint32_t>(active[i]));
    paths.setU32(base + rec::pathInfo::flags, 1);  // DISPLAYCONFIG_PATH_ACTIVE
  }
  pathCount = static_cast<uint32_t>(active.size());
  // Lowers the mode count to two per path but never raises it above the caller's capacity: with
  // two paths, 6 becomes 4 and 3 stays 3.
  modeCount = pathCount * 2 <= modeCount ? pathCount * 2 : modeCount;
  return 0;
}

int32_t SimulatedWindows::DisplayConfigGetDeviceInfo(base::Record& packet) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  using namespace rec;
  if (packet.size() < deviceInfoHeader::length) return 87;
  uint32_t type = packet.u32(deviceInfoHeader::type);
  uint32_t size = packet.u32(deviceInfoHeader::size);
  if (size != packet.size() || packet.u32(deviceInfoHeader::adapterId) != kSimAdapterLow) return 87;
  uint32_t id = packet.u32(deviceInfoHeader::id);
  // Applies the same condition as activePaths, so an id is accepted only while its source would
  // also appear as a path.
  auto sourceFor = [&](uint32_t index) -> SimSource* {
    if (index >= sources_.size() || !sources_[index].target || !sources_[index].attached) return nullptr;
    return &sources_[index];
  };
  // Handled before the other types because its id is a plain source index; the requests below
  // carry a target id.
  if (type == sourceDeviceName::type && size == sourceDeviceName::size) {
    SimSource* s = sourceFor(id);
    if (!s) return 87;
    if (sourceNameStatus) return sourceNameStatus;
    packet.setText(sourceDeviceName::viewGdiDeviceName, sourceDeviceName::nameUnits, s->gdiName);
    return 0;
  }
  // Ids below the base are refused before the subtraction could wrap; 0x102 leads to source 2.
  SimSource* s = id >= kSimTargetIdBase ? sourceFor(id - kSimTargetIdBase) : nullptr;
  if (!s) return 87;
  const SimTarget& t = *s->target;
  if (type == targetDeviceName::type && size == targetDeviceName::size) {
    if (t.nameFails) return 31;  // ERROR_GEN_FAILURE
    packet.setU32(targetDeviceName::outputTechnology, t.outputTechnology);
    packet.setText(targetDeviceName::friendlyName, targetDeviceName::friendlyNameUnits, t.friendlyName);
    // Only the first monitor's path is reported, and a source without monitors answers with an
    // empty one.
    std::string path = s->monitors.empty() ? std::string() : s->monitors[0].interfacePath;
    packet.setText(targetDeviceName::devicePath, targetDeviceName::devicePathUnits, path);
    return 0;
  }
  if (type == advancedColorInfo::type && size == advancedColorInfo::size) {
    if (!t.hdr) return 87;  // ERROR_INVALID_PARAMETER, Wine 8's answer
    // A present hdr holding false still answers, with the enabled bit clear; only an absent hdr
    // fails the query.
    uint32_t word = (t.hdrSupported ? advancedColorInfo::advancedColorSupported : 0) |
                    (*t.hdr ? advancedColorInfo::advancedColorEnabled : 0);
    packet.setU32(advancedColorInfo::value, word);
    return 0;
  }
  if (type == sdrWhiteLevel::type && size == sdrWhiteLevel::size) {
    if (!t.sdrWhiteLevel) return 87;
    packet.setU32(sdrWhiteLevel::SDRWhiteLevel, *t.sdrWhiteLevel);
    return 0;
  }
  if (type == targetPreferredMode::type && size == targetPreferredMode::size) {
    if (t.preferredFails) {
      // A failed call may still leave garbage behind; callers must not use it.
      packet.setU32(targetPreferredMode::width, 12345);
      packet.setU32(targetPreferredMode::height, 6789);
      return 31;
    }
    packet.setU32(targetPreferredMode::width, t.preferredWidth);
    packet.setU32(targetPreferredMode::height, t.preferredHeight);
    return 0;
  }
  // Reached by an unknown type and also by a known type whose size does not match.
  return 87;
}

}  // namespace support

// ---- dxva2 and monitor handles: physical monitors, VCP ------------------

namespace support {

namespace {
constexpr uintptr_t kMonitorHandleBase = 0x10001;  // HMONITOR of the first desktop monitor
}

// The handle is the base plus the index, so the first monitor gets 0x10001 and the second 0x10002.
uintptr_t SimulatedWindows::addDisplayMonitor(SimDisplayMonitor monitor) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  displays_.push_back(std::move(monitor));
  return kMonitorHandleBase + displays_.size() - 1;
}

size_t SimulatedWindows::openPhysicalHandles() {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  return physicalHandles_.size();
}

SimulatedWindows::SimDisplayMonitor* SimulatedWindows::displayFor(uintptr_t monitor) {
  if (monitor < kMonitorHandleBase || monitor - kMonitorHandleBase >= displays_.size()) return nullptr;
  return &displays_[monitor - kMonitorHandleBase];
}

// Handles map to indices, not pointers, so they still resolve after displays_ has grown and moved
// its elements.
SimulatedWindows::SimPhysicalMonitor* SimulatedWindows::physicalFor(uintptr_t handle) {
  auto it = physicalHandles_.find(handle);
  if (it == physicalHandles_.end()) return nullptr;  // never handed out, or destroyed
  SimDisplayMonitor& d = displays_.at(it->second.first);
  return it->second.second < d.physical.size() ? &d.physical[it->second.second] : nullptr;
}

bool SimulatedWindows::EnumDisplayMonitors(const std::function<bool(uintptr_t)>& callback) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  ++enumMonitorCalls;
  for (size_t i = 0; i < displays_.size(); ++i)
    if (!callback(kMonitorHandleBase + i)) break;
  return true;
}

bool SimulatedWindows::GetMonitorInfoW(uintptr_t monitor, base::Record& info) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  using namespace display::monitor_info_ex;
  SimDisplayMonitor* d = displayFor(monitor);
  if (!d || d->infoFails) return false;
  // Windows fills szDevice only for a MONITORINFOEXW-sized request.
  if (info.size() != kSize || info.u32(kCbSize) != kSize) return false;
  // Offsets 8 and 12 in a RECT are right and bottom; left and top keep what the record held.
  info.setI32(kRcMonitor + 8, 1920);
  info.setI32(kRcMonitor + 12, 1080);
  info.setI32(kRcWork + 8, 1920);
  info.setI32(kRcWork + 12, 1040);
  info.setText(kDevice, kDeviceUnits, d->device);
  return true;
}

bool SimulatedWindows::GetNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t& count) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  SimDisplayMonitor* d = displayFor(monitor);
  if (!d || d->countFails) return false;
  // An overriding reportedCount changes only this answer. GetPhysicalMonitorsFromHMONITOR compares
  // with the real number, so a caller passing on a false count is refused there.
  count = d->reportedCount.value_or(static_cast<uint32_t>(d->physical.size()));
  return true;
}

bool SimulatedWindows::GetPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t count, base::Record& out) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  using namespace display::physical_monitor;
  SimDisplayMonitor* d = displayFor(monitor);
  if (!d || d->physicalFails || count != d->physical.size() || out.size() < count * kSize) return false;
  size_t display = static_cast<size_t>(monitor - kMonitorHandleBase);
  for (uint32_t i = 0; i < count; ++i) {
    // Handles are never reused, and asking twice opens a second set: two calls for a display with
    // one monitor leave two handles to destroy.
    uintptr_t h = nextPhysicalHandle_++;
    physicalHandles_[h] = {display, i};
    // The low half goes first and the high half four bytes later; DestroyPhysicalMonitors joins
    // them in the same order.
    out.setU32(i * kSize + kHandle, static_cast<uint32_t>(h));
    out.setU32(i * kSize + kHandle + 4, static_cast<uint32_t>(h >> 32));
    out.setText(i * kSize + kDescription, kDescriptionUnits, d->physical[i].description);
  }
  return true;
}

bool SimulatedWindows::DestroyPhysicalMonitors(uint32_t count, base::Record& monitors) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  using namespace display::physical_monitor;
  ++destroyCalls;
  if (monitors.size() < count * kSize) return false;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    uintptr_t h = monitors.u32(i * kSize + kHandle) | static_cast<uintptr_t>(monitors.u32(i * kSize + kHandle + 4))
                                                          << 32;
    // The erase must stay left of the &&, or one failure would short-circuit the rest and leave
    // later handles open.
    ok = physicalHandles_.erase(h) == 1 && ok;  // a handle destroyed twice fails
  }
  return ok;
}

bool SimulatedWindows::GetVCPFeatureAndVCPFeatureReply(uintptr_t handle, uint8_t code, uint32_t& codeType,
                                                       uint32_t& current, uint32_t& maximum) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  // Counts attempts, including those on a dead handle or an unanswered code.
  ++vcpReads;
  SimPhysicalMonitor* p = physicalFor(handle);
  if (!p) return false;
  auto it = p->vcp.find(code);
  if (it == p->vcp.end() || it->second.fails) return false;
  codeType = 0;  // MC_SET_PARAMETER
  current = it->second.current;
  maximum = it->second.maximum;
  return true;
}

bool SimulatedWindows::SetVCPFeature(uintptr_t handle, uint8_t code, uint32_t value) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  ++vcpWrites;
  SimPhysicalMonitor* p = physicalFor(handle);
  // writesFail blocks writes alone; the same codes can still be read.
  if (!p || p->writesFail) return false;
  auto it = p->vcp.find(code);
  if (it == p->vcp.end() || it->second.fails) return false;
  // Later reads return what was kept, not what was sent: if stores rounds to tens, writing 47
  // reads back as 50.
  it->second.current = it->second.stores ? it->second.stores(value) : value;
  return true;
}

bool SimulatedWindows::GetCapabilitiesStringLength(uintptr_t handle, uint32_t& length) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  SimPhysicalMonitor* p = physicalFor(handle);
  if (!p || p->capabilitiesFails) return false;
  // The length includes the zero byte when the reply has one: "(vcp(10))" is 9 characters and
  // reports 10.
  length = p->capabilitiesLength.value_or(
      static_cast<uint32_t>(p->capabilities.size() + (p->capabilitiesTerminated ? 1 : 0)));
  return true;
}

bool SimulatedWindows::CapabilitiesRequestAndCapabilitiesReply(uintptr_t handle, char* buffer, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  ++capabilitiesRequests;
  SimPhysicalMonitor* p = physicalFor(handle);
  if (!p || p->capabilitiesFails) return false;
  std::string reply = p->capabilities;
  if (p->capabilitiesTerminated) reply.push_back('\0');
  // Checked against the actual reply, not the reported length, so a capabilitiesLength set too
  // small makes a caller that trusts it fail here.
  if (length < reply.size()) return false;  // the real call refuses a short buffer
  std::copy(reply.begin(), reply.end(), buffer);
  // Whatever the buffer held beyond the reply stays as it was.
  return true;
}

}  // namespace support
