// The desktop window manager, window regions and the one registry value of
// the simulated Windows, as the flyout's backdrop sees them.
#include <cstring>
#include <string_view>

#include "support/simulated_windows.h"

namespace support {

namespace {

// The HRESULT and NTSTATUS failures have their top bit set, so the cast makes them negative and a
// caller's "below zero means failed" test works. The registry codes are plain positive Win32
// errors, where anything but 0 is a failure.
constexpr int32_t kInvalidHandle = int32_t(0x80070006);    // HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE)
constexpr int32_t kInvalidArgument = int32_t(0x80070057);  // E_INVALIDARG
constexpr int32_t kFileNotFound = 2;                       // ERROR_FILE_NOT_FOUND
constexpr int32_t kInvalidHandleError = 6;                 // ERROR_INVALID_HANDLE
constexpr int32_t kStatusUnsuccessful = int32_t(0xC0000001);
constexpr int32_t kStatusInvalidParameter = int32_t(0xC000000D);

// Copies eight bytes in native order, so the offset need not be aligned. There is no bounds check:
// the caller must first make sure that offset + 8 lies within the record.
uint64_t u64At(const base::Record& r, size_t offset) {
  uint64_t v = 0;
  std::memcpy(&v, r.data() + offset, 8);
  return v;
}

}  // namespace

// Ownership is nothing more than a window's region field naming the handle. With three regions
// created, one set on a window and one deleted, the result is 1.
size_t SimulatedWindows::leakedRegions() {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const auto& [handle, region] : glass.regions) {
    bool owned = false;
    for (const auto& [window, w] : glass.windows) owned = owned || w.region == handle;
    if (!owned) ++n;
  }
  return n;
}

int32_t SimulatedWindows::DwmIsCompositionEnabled(bool& enabled) {
  std::lock_guard lock(mu_);
  // The flag is written even when the call fails, and is then false whatever compositionEnabled
  // says.
  enabled = glass.compositionStatus >= 0 && glass.compositionEnabled;
  return glass.compositionStatus;
}

int32_t SimulatedWindows::DwmSetWindowAttribute(uintptr_t window, uint32_t attribute, const base::Record& value) {
  std::lock_guard lock(mu_);
  if (!glass.windows.contains(window)) return kInvalidHandle;
  // Logged before the answer is looked up, so an attribute that the test makes fail still appears
  // in the list. A value shorter than four bytes is logged as 0 instead of being read past its
  // end.
  glass.attributes.push_back({window, attribute, value.size() >= 4 ? value.u32(0) : 0});
  auto it = glass.attributeResults.find(attribute);
  return it == glass.attributeResults.end() ? 0 : it->second;
}

int32_t SimulatedWindows::DwmExtendFrameIntoClientArea(uintptr_t window, const base::Record& margins) {
  std::lock_guard lock(mu_);
  if (!glass.windows.contains(window)) return kInvalidHandle;
  // The size is tested before the four margins are read, and a refused call leaves no entry in
  // extended.
  if (margins.size() < platform::backdrop::margins::kSize) return kInvalidArgument;
  namespace m = platform::backdrop::margins;
  glass.extended.push_back(
      {window, margins.i32(m::kLeft), margins.i32(m::kRight), margins.i32(m::kTop), margins.i32(m::kBottom)});
  return 0;
}

bool SimulatedWindows::SystemParametersInfoW(uint32_t action, uint32_t param, base::Record& data, uint32_t winIni) {
  std::lock_guard lock(mu_);
  (void)winIni;
  if (glass.parametersFail || action != platform::backdrop::kSpiGetHighContrast) return false;
  // Windows checks the record's own size and the size passed beside it.
  if (param != platform::backdrop::high_contrast::kSize || data.size() < platform::backdrop::high_contrast::kSize ||
      data.u32(platform::backdrop::high_contrast::kCbSize) != platform::backdrop::high_contrast::kSize)
    return false;
  // Only the flags field is written; the rest of the record stays as the caller filled it.
  data.setU32(platform::backdrop::high_contrast::kFlags, glass.highContrast ? platform::backdrop::kHighContrastOn : 0);
  return true;
}

// There are three kinds of answer: nullopt when the function does not exist in user32, false when
// the window or record is refused, and otherwise the result the test has set.
std::optional<bool> SimulatedWindows::SetWindowCompositionAttribute(uintptr_t window, base::Record& data) {
  std::lock_guard lock(mu_);
  if (!glass.hasCompositionAttribute) return std::nullopt;
  if (!glass.windows.contains(window) || data.size() < platform::backdrop::attribute_data::kSize) return false;
  // State, flags, tint and animation start at 0 and stay so when the data pointer is null or the
  // stated size is below 16.
  SimAccent a{window, data.i32(platform::backdrop::attribute_data::kAttribute),  0, 0, 0,
              0,      u64At(data, platform::backdrop::attribute_data::kDataSize)};
  // The policy record lives in this process, where the pointer points.
  if (const uint64_t at = u64At(data, platform::backdrop::attribute_data::kData); at && a.size >= 16) {
    // Four 32-bit fields, 16 bytes, are read straight from the caller's memory, so the policy
    // record must stay alive until this call returns. The size tested is the one stated by the
    // caller.
    const auto* policy = reinterpret_cast<const uint8_t*>(uintptr_t(at));
    uint32_t fields[4];
    std::memcpy(fields, policy, sizeof fields);
    a.state = fields[0];
    a.flags = fields[1];
    a.tint = fields[2];
    a.animation = fields[3];
  }
  // Recorded even when compositionAttributeResult is false, so a test can inspect what was asked
  // for in a call that failed.
  glass.accents.push_back(a);
  return glass.compositionAttributeResult;
}

bool SimulatedWindows::GetClientRect(uintptr_t window, base::Record& rect) {
  std::lock_guard lock(mu_);
  auto it = glass.windows.find(window);
  if (it == glass.windows.end() || it->second.clientRectFails || rect.size() < platform::backdrop::rect::kSize)
    return false;
  // A client rectangle starts at its own origin, so right and bottom are simply the width and
  // height.
  rect.setI32(platform::backdrop::rect::kLeft, 0);
  rect.setI32(platform::backdrop::rect::kTop, 0);
  rect.setI32(platform::backdrop::rect::kRight, it->second.width);
  rect.setI32(platform::backdrop::rect::kBottom, it->second.height);
  return true;
}

uint32_t SimulatedWindows::GetDpiForWindow(uintptr_t window) {
  std::lock_guard lock(mu_);
  auto it = glass.windows.find(window);
  return it == glass.windows.end() ? 0 : it->second.dpi;
}

// Success passes ownership of the region to the window. When this returns 0 the region remains the
// caller's, who has to delete it or leakedRegions counts it.
int32_t SimulatedWindows::SetWindowRgn(uintptr_t window, uintptr_t region, bool redraw) {
  std::lock_guard lock(mu_);
  (void)redraw;
  auto it = glass.windows.find(window);
  if (it == glass.windows.end() || it->second.setRegionResult == 0) return 0;
  // The window's previous region goes with the new one's arrival.
  if (it->second.region) glass.regions.erase(it->second.region);
  // A region of 0 is stored like any other value and leaves the window without one.
  it->second.region = region;
  return it->second.setRegionResult;
}

uintptr_t SimulatedWindows::CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                               int32_t ellipseWidth, int32_t ellipseHeight) {
  std::lock_guard lock(mu_);
  if (glass.regionsFail) return 0;
  const SimRegion r{left, top, right, bottom, ellipseWidth, ellipseHeight};
  // created is a history that only grows here, while regions holds what is still alive. Handles
  // count up from 0x7000 and are not reused, so a deleted handle cannot come to mean a newer
  // region.
  glass.created.push_back(r);
  const uintptr_t handle = nextRegion_++;
  glass.regions[handle] = r;
  return handle;
}

bool SimulatedWindows::DeleteObject(uintptr_t object) {
  std::lock_guard lock(mu_);
  // Every call is counted, including one for an unknown handle, which then returns false.
  ++glass.deletes;
  return glass.regions.erase(object) == 1;
}

int32_t SimulatedWindows::RegOpenKeyExW(uintptr_t root, const char16_t* subKey, uint32_t options, uint32_t access,
                                        uintptr_t& key) {
  std::lock_guard lock(mu_);
  (void)options;
  // Cleared first, so that a failed open leaves 0 in the caller's variable and not an old handle.
  key = 0;
  const bool personalize = subKey && std::u16string_view(subKey) == platform::backdrop::kPersonalizeKey;
  if (root != platform::backdrop::kCurrentUser || !personalize || !glass.personalizeKey) return kFileNotFound;
  // All bits of kKeyRead must be asked for; having just some of them is not enough. A missing key
  // is reported before this test, so it wins over denied access.
  if ((access & platform::backdrop::kKeyRead) != platform::backdrop::kKeyRead) return 5;  // ERROR_ACCESS_DENIED
  // Each successful open gives the same handle, and openKeys alone tells how many are outstanding.
  key = kPersonalizeHandle;
  ++glass.openKeys;
  return 0;
}

int32_t SimulatedWindows::RegQueryValueExW(uintptr_t key, const char16_t* name, uint32_t& type, base::Record& data,
                                           uint32_t& size) {
  std::lock_guard lock(mu_);
  if (key != kPersonalizeHandle) return kInvalidHandleError;
  if (!name || std::u16string_view(name) != platform::backdrop::kEnableTransparency || !glass.enableTransparency)
    return kFileNotFound;
  // Set before the size test, so a caller with too small a buffer still learns the type along with
  // the needed size of 4.
  type = platform::backdrop::kRegDword;
  // size is the room the caller claims and data.size() the room there is; both must hold the four
  // bytes.
  if (size < 4 || data.size() < 4) {
    size = 4;
    return 234;  // ERROR_MORE_DATA
  }
  data.setU32(0, *glass.enableTransparency);
  size = 4;
  return 0;
}

int32_t SimulatedWindows::RegCloseKey(uintptr_t key) {
  std::lock_guard lock(mu_);
  if (key != kPersonalizeHandle) return kInvalidHandleError;
  // One open and one close bring the count back to 0; a surplus close shows as a negative number.
  --glass.openKeys;
  return 0;
}

int32_t SimulatedWindows::RtlGetVersion(base::Record& versionInfo) {
  std::lock_guard lock(mu_);
  // Noted before any of the failures below, so a test can check the size passed in even when the
  // call is set to fail.
  glass.versionRecordSize = versionInfo.size() >= 4 ? versionInfo.u32(platform::backdrop::os_version::kCbSize) : 0;
  if (!glass.build) return kStatusUnsuccessful;
  // Both layouts Windows knows: 276 bytes, or 284 with the service-pack fields.
  if (glass.versionRecordSize != 276 && glass.versionRecordSize != 284) return kStatusInvalidParameter;
  // The stated size must also be there: a record of 276 bytes that claims 284 is refused.
  if (versionInfo.size() < glass.versionRecordSize) return kStatusInvalidParameter;
  // Offsets 4 and 8 hold the major and minor version, so the system reports itself as 10.0 with
  // the build chosen by the test.
  versionInfo.setU32(4, 10);
  versionInfo.setU32(8, 0);
  versionInfo.setU32(platform::backdrop::os_version::kBuildNumber, *glass.build);
  versionInfo.setU32(16, 2);  // VER_PLATFORM_WIN32_NT
  return 0;
}

}  // namespace support
