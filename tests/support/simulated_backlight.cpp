// The built-in panel's backlight in the simulated Windows: WMI's brightness
// instances and the \\.\LCD device with its brightness IOCTLs.
#include "support/simulated_windows.h"

namespace support {

namespace {

// Answers brightness queries and changes from the `wmi` and `lcd` state, under one recursive
// mutex, and records the sets it is asked for. The two routes don't touch each other: a WMI set
// changes the instance with the matching name, a device set changes lcd.ac and lcd.dc. The device
// route starts with CreateFileW, because DeviceIoControl and CloseHandle accept kLCDHandle only
// while lcd.openHandles is above zero. Device failures leave their code through setLastError,
// while the WMI calls return theirs.
constexpr uintptr_t kLCDHandle = 0x1CD0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kQuerySupported = 0x00230494;
constexpr uint32_t kQueryDisplay = 0x00230498;
constexpr uint32_t kSetDisplay = 0x0023049C;
constexpr int32_t kWbemNotFound = static_cast<int32_t>(0x80041002);  // WBEM_E_NOT_FOUND

}  // namespace

int32_t SimulatedWindows::WmiMonitorBrightness(std::vector<display::WmiBrightness>& instances) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  ++wmi.queries;
  if (wmi.status != 0) return wmi.status;
  instances = wmi.instances;
  return 0;
}

int32_t SimulatedWindows::WmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (wmi.status != 0) return wmi.status;
  // Recorded before setStatus is looked at, so a set that is made to fail or names an unknown
  // instance still shows in wmi.sets; one stopped by wmi.status does not.
  wmi.sets.push_back({instanceName, timeout, brightness});
  if (wmi.setStatus != 0) return wmi.setStatus;
  for (display::WmiBrightness& w : wmi.instances)
    if (w.instanceName == instanceName) {
      w.currentBrightness = brightness;
      return 0;
    }
  return kWbemNotFound;
}

uintptr_t SimulatedWindows::CreateFileW(const char16_t* name, uint32_t, uint32_t, uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (!lcd.present || std::u16string_view(name) != u"\\\\.\\LCD") {
    setLastError(kErrorFileNotFound);
    return kInvalidFileHandle;
  }
  ++lcd.opens;
  ++lcd.openHandles;
  // Every open yields the same value and only the count tells them apart: after two opens and one
  // close the handle still works.
  return kLCDHandle;
}

bool SimulatedWindows::DeviceIoControl(uintptr_t device, uint32_t code, const base::Record& in, base::Record& out,
                                       uint32_t& returned) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  returned = 0;
  auto fail = [&](uint32_t error) {
    setLastError(error);
    return false;
  };
  if (device != kLCDHandle || lcd.openHandles == 0) return fail(kErrorInvalidHandle);
  switch (code) {
    case kQuerySupported:
      if (lcd.supported.empty()) return fail(lcd.error);
      if (out.size() < lcd.supported.size()) return fail(kErrorInsufficientBuffer);
      for (size_t i = 0; i < lcd.supported.size(); ++i) out.data()[i] = lcd.supported[i];
      returned = static_cast<uint32_t>(lcd.supported.size());
      return true;
    case kQueryDisplay:
      if (out.size() < 3) return fail(kErrorInsufficientBuffer);
      out.data()[0] = lcd.policy;
      out.data()[1] = lcd.ac;
      out.data()[2] = lcd.dc;
      returned = 3;
      return true;
    case kSetDisplay:
      if (in.size() < 3) return fail(kErrorInsufficientBuffer);
      lcd.sets.push_back(in);
      if (lcd.setFails) return fail(lcd.error);
      // Bit 0 of the first byte selects ac and bit 1 dc: {3, 40, 60} sets ac to 40 and dc to 60,
      // {2, 40, 60} sets dc alone. lcd.policy stays as it was.
      if (in.data()[0] & 1) lcd.ac = in.data()[1];
      if (in.data()[0] & 2) lcd.dc = in.data()[2];
      return true;
    default: return fail(lcd.error);
  }
}

bool SimulatedWindows::CloseHandle(uintptr_t handle) {
  std::lock_guard<std::recursive_mutex> lock(mu_);
  if (handle != kLCDHandle || lcd.openHandles == 0) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  --lcd.openHandles;
  return true;
}

}  // namespace support
