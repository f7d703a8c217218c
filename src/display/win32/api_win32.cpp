// The system binding of display::Api. Each function is resolved on first use;
// when it is missing the call fails the way the Windows call reports failure
// (FALSE, or ERROR_PROC_NOT_FOUND for the status-returning ones).
#include <windows.h>

#include <cstring>

#include "base/trace.h"
#include "base/win32/system_error.h"
#include "display/api.h"
#include "display/ddc_transport.h"
#include "display/win32/library.h"
#include "display/win32/wmi.h"

namespace display {

namespace win32 {
// The library object is built on the first call, once even when threads race, and then serves
// every Proc bound to it. The four accessors below work the same way for their own DLLs.
SystemLibrary& user32() {
  static SystemLibrary lib(L"user32.dll");
  return lib;
}
SystemLibrary& gdi32() {
  static SystemLibrary lib(L"gdi32.dll");
  return lib;
}
SystemLibrary& dxva2() {
  static SystemLibrary lib(L"dxva2.dll");
  return lib;
}
SystemLibrary& kernel32() {
  static SystemLibrary lib(L"kernel32.dll");
  return lib;
}
SystemLibrary& powrprof() {
  static SystemLibrary lib(L"powrprof.dll");
  return lib;
}
}  // namespace win32

namespace {

using win32::Proc;
// Signed, because the display configuration calls return a LONG. It is nonzero, so a caller that
// compares the status with 0 (success) sees a failure.
constexpr int32_t kProcNotFound = ERROR_PROC_NOT_FOUND;
// 3 channels of 256 two-byte entries make 1536 bytes, the same as gammaRampRecord::size. GDI is
// handed a bare pointer with no length, so the ramp methods must compare against this themselves.
constexpr size_t kGammaRampBytes = 3 * 256 * sizeof(WORD);
// Mode records are filled through the offsets in records.h and then reinterpreted as DEVMODEW. If
// devMode::size and the SDK structure ever disagreed, the build stops here instead of fields
// landing in the wrong place.
static_assert(sizeof(DEVMODEW) == 220, "the mode record layout the display package reads");
// The same guard for lastInputInfo::size and guidSize, whose records are also viewed as, or copied
// into, the Windows types.
static_assert(sizeof(LASTINPUTINFO) == 8 && sizeof(GUID) == 16);

// ---- dxva2 and monitor handles: physical monitors, VCP ------------------
// The BOOL-returning calls fail with FALSE and a last error, as Windows does.
bool fail(DWORD error = ERROR_PROC_NOT_FOUND) {
  // Setting the error and returning false together lets a wrapper end with `return fail()`, and
  // its caller can then read the reason through GetLastError().
  SetLastError(error);
  return false;
}
template <class H>
H asHandle(uintptr_t value) {
  // Handles cross the Api interface as plain integers and regain their Windows type only here. The
  // bits are unchanged and no ownership moves.
  return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}
uintptr_t handleValue(HMONITOR monitor) { return reinterpret_cast<uintptr_t>(monitor); }

// Has no data members; what persists is the static Proc inside each method that binds by name.
// Those methods share a pattern: bind once, test for a null function, check record sizes where
// needed, then call. UTF-16 text is passed by casting char16_t pointers, which works because
// wchar_t is also 16 bits on Windows.
class SystemApi final : public Api {
 public:
  // ---- user32: display devices and display configuration ----------------
  bool EnumDisplayDevicesW(const char16_t* device, uint32_t index, base::Record& displayDevice,
                           uint32_t flags) override {
    static Proc<BOOL WINAPI(LPCWSTR, DWORD, void*, DWORD)> fn(win32::user32(), "EnumDisplayDevicesW");
    // False is also how Windows marks the end of the device list, so a loop over rising indexes
    // simply finds no devices when the function is missing.
    if (!fn.get()) return false;
    // The record must arrive with its cb field set, as newDisplayDevice() does, because Windows
    // reads the structure size from there.
    return fn.get()(reinterpret_cast<LPCWSTR>(device), index, displayDevice.data(), flags) != 0;
  }

  // The counts are elements, not bytes: with the layouts in records.h, 2 paths and 4 modes need
  // records of 2 * 72 = 144 and 4 * 64 = 256 bytes.
  int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) override {
    static Proc<LONG WINAPI(UINT32, UINT32*, UINT32*)> fn(win32::user32(), "GetDisplayConfigBufferSizes");
    if (!fn.get()) return kProcNotFound;
    // Starting from zero gives the outputs a defined value even when Windows reports an error,
    // since they are copied back whatever the status.
    UINT32 paths = 0, modes = 0;
    LONG status = fn.get()(flags, &paths, &modes);
    pathCount = paths;
    modeCount = modes;
    return status;
  }

  int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, base::Record& paths, uint32_t& modeCount,
                             base::Record& modes) override {
    static Proc<LONG WINAPI(UINT32, UINT32*, void*, UINT32*, void*, void*)> fn(win32::user32(), "QueryDisplayConfig");
    if (!fn.get()) return kProcNotFound;
    // The counts work both ways: on entry the capacity of the two records in elements, on return
    // the number filled. The result can be smaller than the capacity, so callers should walk only
    // the returned count.
    UINT32 p = pathCount, m = modeCount;
    // The final argument is the topology id, which Windows requires to be null for every query
    // except QDC_DATABASE_CURRENT.
    LONG status = fn.get()(flags, &p, paths.data(), &m, modes.data(), nullptr);
    pathCount = p;
    modeCount = m;
    return status;
  }

  // One call serves every kind of query: the type and size in the packet's 20-byte header select
  // it, for example type 2 with size 420 for the target name. The answer is written into the same
  // packet after the header, so the header must be complete beforehand.
  int32_t DisplayConfigGetDeviceInfo(base::Record& packet) override {
    static Proc<LONG WINAPI(void*)> fn(win32::user32(), "DisplayConfigGetDeviceInfo");
    if (!fn.get()) return kProcNotFound;
    return fn.get()(packet.data());
  }

  // ---- dxva2 and monitor handles: physical monitors, VCP ------------------
  // Records are checked against the sizes the calls will write, so a short
  // buffer fails instead of being overrun.
  bool EnumDisplayMonitors(const std::function<bool(uintptr_t)>& callback) override {
    static Proc<BOOL WINAPI(HDC, LPCRECT, MONITORENUMPROC, LPARAM)> fn(win32::user32(), "EnumDisplayMonitors");
    if (!fn.get()) return fail();
    // A lambda without captures converts to the plain function pointer Windows wants, so the
    // caller's callback travels through the LPARAM instead. Passing its address is sound because
    // the enumeration finishes before this method returns.
    MONITORENUMPROC each = [](HMONITOR monitor, HDC, LPRECT, LPARAM context) -> BOOL {
      auto& cb = *reinterpret_cast<const std::function<bool(uintptr_t)>*>(context);
      // Returning false from the callback ends the enumeration early.
      return cb(handleValue(monitor)) ? TRUE : FALSE;
    };
    // With no device context and no clip rectangle, the enumeration covers the whole virtual
    // desktop.
    return fn.get()(nullptr, nullptr, each, reinterpret_cast<LPARAM>(&callback)) != 0;
  }

  bool GetMonitorInfoW(uintptr_t monitor, base::Record& info) override {
    static Proc<BOOL WINAPI(HMONITOR, void*)> fn(win32::user32(), "GetMonitorInfoW");
    if (!fn.get()) return fail();
    // The size test comes first so that reading the cbSize field stays inside the record. The
    // second test matters because Windows trusts cbSize for how much to write: a record claiming
    // more than it holds is refused.
    if (info.size() < monitor_info_ex::kSize || info.u32(monitor_info_ex::kCbSize) > info.size())
      return fail(ERROR_INVALID_PARAMETER);
    return fn.get()(asHandle<HMONITOR>(monitor), info.data()) != 0;
  }

  bool GetNumberOfPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t& count) override {
    static Proc<BOOL WINAPI(HMONITOR, DWORD*)> fn(win32::dxva2(), "GetNumberOfPhysicalMonitorsFromHMONITOR");
    if (!fn.get()) return fail();
    DWORD n = 0;
    BOOL ok = fn.get()(asHandle<HMONITOR>(monitor), &n);
    count = n;
    return ok != 0;
  }

  bool GetPhysicalMonitorsFromHMONITOR(uintptr_t monitor, uint32_t count, base::Record& monitors) override {
    static Proc<BOOL WINAPI(HMONITOR, DWORD, void*)> fn(win32::dxva2(), "GetPhysicalMonitorsFromHMONITOR");
    if (!fn.get()) return fail();
    // Widening the count before multiplying keeps a large value from wrapping in 32 bits where
    // size_t is 64 bits. On success the handles in the record belong to the caller, who gives them
    // back through DestroyPhysicalMonitors.
    if (monitors.size() < static_cast<size_t>(count) * physical_monitor::kSize) return fail(ERROR_INVALID_PARAMETER);
    return fn.get()(asHandle<HMONITOR>(monitor), count, monitors.data()) != 0;
  }

  // Takes the count and record that GetPhysicalMonitorsFromHMONITOR filled; the handles in it must
  // not be used afterwards.
  bool DestroyPhysicalMonitors(uint32_t count, base::Record& monitors) override {
    static Proc<BOOL WINAPI(DWORD, void*)> fn(win32::dxva2(), "DestroyPhysicalMonitors");
    if (!fn.get()) return fail();
    if (monitors.size() < static_cast<size_t>(count) * physical_monitor::kSize) return fail(ERROR_INVALID_PARAMETER);
    return fn.get()(count, monitors.data()) != 0;
  }

  bool GetVCPFeatureAndVCPFeatureReply(uintptr_t physical, uint8_t code, uint32_t& codeType, uint32_t& current,
                                       uint32_t& maximum) override {
    // The code type is an MC_VCP_CODE_TYPE, a 32-bit enum.
    static Proc<BOOL WINAPI(HANDLE, BYTE, DWORD*, DWORD*, DWORD*)> fn(win32::dxva2(),
                                                                      "GetVCPFeatureAndVCPFeatureReply");
    if (!fn.get()) return fail();
    // Zeroed because all three are copied out even on failure; only the returned bool tells a real
    // zero reading from a failed one.
    DWORD type = 0, cur = 0, max = 0;
    BOOL ok = fn.get()(asHandle<HANDLE>(physical), code, &type, &cur, &max);
    codeType = type;
    current = cur;
    maximum = max;
    return ok != 0;
  }

  bool SetVCPFeature(uintptr_t physical, uint8_t code, uint32_t value) override {
    static Proc<BOOL WINAPI(HANDLE, BYTE, DWORD)> fn(win32::dxva2(), "SetVCPFeature");
    if (!fn.get()) return fail();
    return fn.get()(asHandle<HANDLE>(physical), code, value) != 0;
  }

  // The length counts the terminating zero, so a buffer of exactly this size suits
  // CapabilitiesRequestAndCapabilitiesReply.
  bool GetCapabilitiesStringLength(uintptr_t physical, uint32_t& length) override {
    static Proc<BOOL WINAPI(HANDLE, DWORD*)> fn(win32::dxva2(), "GetCapabilitiesStringLength");
    if (!fn.get()) return fail();
    DWORD n = 0;
    BOOL ok = fn.get()(asHandle<HANDLE>(physical), &n);
    length = n;
    return ok != 0;
  }

  // The buffer is a raw pointer, so nothing here can verify it: the caller must guarantee `length`
  // writable bytes.
  bool CapabilitiesRequestAndCapabilitiesReply(uintptr_t physical, char* buffer, uint32_t length) override {
    static Proc<BOOL WINAPI(HANDLE, LPSTR, DWORD)> fn(win32::dxva2(), "CapabilitiesRequestAndCapabilitiesReply");
    if (!fn.get()) return fail();
    return fn.get()(asHandle<HANDLE>(physical), buffer, length) != 0;
  }

  // ---- user32: display modes ----------------------------------------------
  bool EnumDisplaySettingsW(const char16_t* device, uint32_t modeIndex, base::Record& devMode) override {
    static Proc<BOOL WINAPI(LPCWSTR, DWORD, DEVMODEW*)> fn(win32::user32(), "EnumDisplaySettingsW");
    // A missing function or a short record gives the same false as running past the last mode, and
    // sets no last error.
    if (!fn.get() || devMode.size() < sizeof(DEVMODEW)) return false;
    return fn.get()(reinterpret_cast<LPCWSTR>(device), modeIndex, reinterpret_cast<DEVMODEW*>(devMode.data())) != 0;
  }

  int32_t ChangeDisplaySettingsExW(const char16_t* device, const base::Record& devMode, uint32_t flags) override {
    static Proc<LONG WINAPI(LPCWSTR, DEVMODEW*, HWND, DWORD, void*)> fn(win32::user32(), "ChangeDisplaySettingsExW");
    if (!fn.get() || devMode.size() < sizeof(DEVMODEW)) return DISP_CHANGE_FAILED;
    // Windows may touch the record it is given; it gets its own copy.
    base::Record copy = devMode;
    // Points at the caller's record, not the copy, so the trace shows the mode that was requested
    // even if Windows altered what it was given.
    const auto* mode = reinterpret_cast<const DEVMODEW*>(devMode.data());
    LONG result =
        fn.get()(reinterpret_cast<LPCWSTR>(device), reinterpret_cast<DEVMODEW*>(copy.data()), nullptr, flags, nullptr);
    // Failed changes are traced too, with the result last: a successful 1920x1080 change with no
    // flags is marked 1920, 1080, 0, 0.
    if (base::tracing())
      base::traceMark("mode", {int64_t(mode->dmPelsWidth), int64_t(mode->dmPelsHeight), int64_t(flags), result});
    return result;
  }

  // ---- gdi32: device contexts and gamma ramps -----------------------------
  uintptr_t CreateDCW(const char16_t* driver, const char16_t* device) override {
    static Proc<HDC WINAPI(LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW*)> fn(win32::gdi32(), "CreateDCW");
    if (!fn.get()) return 0;
    // A zero result means failure, as a null HDC does; any other value must be released with
    // DeleteDC.
    return reinterpret_cast<uintptr_t>(
        fn.get()(reinterpret_cast<LPCWSTR>(driver), reinterpret_cast<LPCWSTR>(device), nullptr, nullptr));
  }

  bool DeleteDC(uintptr_t dc) override {
    static Proc<BOOL WINAPI(HDC)> fn(win32::gdi32(), "DeleteDC");
    if (!fn.get()) return false;
    return fn.get()(reinterpret_cast<HDC>(dc)) != 0;
  }

  bool GetDeviceGammaRamp(uintptr_t dc, base::Record& ramp) override {
    static Proc<BOOL WINAPI(HDC, void*)> fn(win32::gdi32(), "GetDeviceGammaRamp");
    if (!fn.get() || ramp.size() < kGammaRampBytes) return false;
    return fn.get()(reinterpret_cast<HDC>(dc), ramp.data()) != 0;
  }

  bool SetDeviceGammaRamp(uintptr_t dc, const base::Record& ramp) override {
    static Proc<BOOL WINAPI(HDC, void*)> fn(win32::gdi32(), "SetDeviceGammaRamp");
    if (!fn.get() || ramp.size() < kGammaRampBytes) return false;
    // GDI takes a non-const pointer while the ramp is const, so the call works on a copy and the
    // trace below reads the untouched original.
    base::Record copy = ramp;
    bool ok = fn.get()(reinterpret_cast<HDC>(dc), copy.data()) != 0;
    if (base::tracing()) {
      const auto* channels = reinterpret_cast<const WORD*>(ramp.data());
      // Indexes 255, 511 and 767 are the last entries of red, green and blue, the output for full
      // input. They show at a glance whether a ramp dims or tints the picture; the fourth value is
      // 1 when GDI accepted it.
      base::traceMark("gamma", {channels[255], channels[511], channels[767], ok ? 1 : 0});
    }
    return ok;
  }

  // ---- WMI and the LCD device: the built-in panel's backlight -------------
  int32_t WmiMonitorBrightness(std::vector<WmiBrightness>& instances) override {
    // Brightness goes through WMI rather than a named DLL function, so this and the next method
    // only forward to the WMI code.
    return win32::wmiMonitorBrightness(instances);
  }

  int32_t WmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness) override {
    return win32::wmiSetBrightness(instanceName, timeout, brightness);
  }

  uintptr_t CreateFileW(const char16_t* name, uint32_t access, uint32_t share, uint32_t disposition) override {
    static Proc<HANDLE WINAPI(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)> fn(win32::kernel32(),
                                                                                                      "CreateFileW");
    if (!fn.get()) {
      ::SetLastError(ERROR_PROC_NOT_FOUND);
      return kInvalidFileHandle;
    }
    // Zero flags leave out FILE_FLAG_OVERLAPPED, which makes the handle synchronous.
    // DeviceIoControl below depends on that, as it passes no OVERLAPPED structure.
    HANDLE h = fn.get()(reinterpret_cast<LPCWSTR>(name), access, share, nullptr, disposition, 0, nullptr);
    // Failure here is INVALID_HANDLE_VALUE, not null, and is translated to the interface's own
    // constant so callers can test for it without the Windows headers.
    return h == INVALID_HANDLE_VALUE ? kInvalidFileHandle : reinterpret_cast<uintptr_t>(h);
  }

  bool DeviceIoControl(uintptr_t device, uint32_t code, const base::Record& in, base::Record& out,
                       uint32_t& returned) override {
    static Proc<BOOL WINAPI(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)> fn(win32::kernel32(),
                                                                                                    "DeviceIoControl");
    // Cleared before the first exit, so the count is defined even when the function cannot be
    // found.
    returned = 0;
    if (!fn.get()) return fail();
    // The driver may write to the input buffer; it gets a copy.
    base::Record input = in;
    DWORD bytes = 0;
    // An empty record goes in as a null pointer with length 0, the form for control codes that
    // have no input or no output.
    BOOL ok = fn.get()(asHandle<HANDLE>(device), code, input.size() ? input.data() : nullptr,
                       static_cast<DWORD>(input.size()), out.size() ? out.data() : nullptr,
                       static_cast<DWORD>(out.size()), &bytes, nullptr);
    returned = bytes;
    return ok != 0;
  }

  bool CloseHandle(uintptr_t handle) override {
    static Proc<BOOL WINAPI(HANDLE)> fn(win32::kernel32(), "CloseHandle");
    if (!fn.get()) return fail();
    return fn.get()(asHandle<HANDLE>(handle)) != 0;
  }

  // ---- power and input state ----------------------------------------------
  bool GetLastInputInfo(base::Record& lastInputInfo) override {
    static Proc<BOOL WINAPI(LASTINPUTINFO*)> fn(win32::user32(), "GetLastInputInfo");
    // Only the buffer's length is checked here; the caller must also set cbSize to 8, as
    // idleSeconds() does, or Windows refuses the call.
    if (!fn.get() || lastInputInfo.size() < sizeof(LASTINPUTINFO)) return false;
    return fn.get()(reinterpret_cast<LASTINPUTINFO*>(lastInputInfo.data())) != 0;
  }

  uint32_t GetTickCount() override {
    static Proc<DWORD WINAPI()> fn(win32::kernel32(), "GetTickCount");
    // This is the same 32-bit millisecond clock that stamps LASTINPUTINFO, so the two subtract
    // correctly across a wrap: input at 4294967000 and a tick of 704 give 1000, one second. A
    // 64-bit tick count would not pair up this way.
    return fn.get() ? fn.get()() : 0;
  }

  uint32_t PowerGetActiveScheme(uintptr_t& scheme) override {
    static Proc<DWORD WINAPI(HKEY, GUID**)> fn(win32::powrprof(), "PowerGetActiveScheme");
    scheme = 0;
    if (!fn.get()) return ERROR_PROC_NOT_FOUND;
    GUID* guid = nullptr;
    DWORD status = fn.get()(nullptr, &guid);
    // Windows allocates this GUID and the caller owns it: it must be released through LocalFree,
    // as displayTimeout() does once it has read the setting.
    scheme = reinterpret_cast<uintptr_t>(guid);
    return status;
  }

  uint32_t PowerReadACValueIndex(uintptr_t scheme, const base::Record& subgroup, const base::Record& setting,
                                 uint32_t& value) override {
    static Proc<DWORD WINAPI(HKEY, const GUID*, const GUID*, const GUID*, DWORD*)> fn(win32::powrprof(),
                                                                                      "PowerReadACValueIndex");
    if (!fn.get()) return ERROR_PROC_NOT_FOUND;
    // Must match exactly, since 16 bytes are copied from each record; newGuid() produces that
    // size.
    if (subgroup.size() != sizeof(GUID) || setting.size() != sizeof(GUID)) return ERROR_INVALID_PARAMETER;
    GUID group, key;
    // Copying into real GUID objects avoids relying on the alignment of the records' bytes.
    memcpy(&group, subgroup.data(), sizeof group);
    memcpy(&key, setting.data(), sizeof key);
    DWORD read = value;
    DWORD status = fn.get()(nullptr, reinterpret_cast<const GUID*>(scheme), &group, &key, &read);
    // The output changes only on success, so displayTimeout() keeps its initial 0, meaning no
    // time-out, when the read fails.
    if (status == ERROR_SUCCESS) value = read;
    return status;
  }

  uintptr_t LocalFree(uintptr_t memory) override {
    static Proc<HLOCAL WINAPI(HLOCAL)> fn(win32::kernel32(), "LocalFree");
    // LocalFree returns null on success and the same handle on failure, so handing the value back
    // reports that nothing was freed.
    if (!fn.get()) return memory;
    return reinterpret_cast<uintptr_t>(fn.get()(reinterpret_cast<HLOCAL>(memory)));
  }

  bool PostMessageW(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    static Proc<BOOL WINAPI(HWND, UINT, WPARAM, LPARAM)> fn(win32::user32(), "PostMessageW");
    if (!fn.get()) {
      ::SetLastError(ERROR_PROC_NOT_FOUND);
      // The error set above is what sleepNow() reads next to build its message.
      return false;
    }
    // Posting only queues the message and does not wait, so true means it was queued, not that a
    // window has acted on it.
    return fn.get()(reinterpret_cast<HWND>(window), message, wParam, lParam) != 0;
  }

  // The thread's error slot itself, not an optional function: binding it by
  // name could disturb the very value it is asked for.
  uint32_t GetLastError() override { return ::GetLastError(); }

  // Looking up text can itself change the thread's last error, so callers fetch the code first and
  // pass it in, as sleepNow() does.
  std::string FormatMessageW(uint32_t code) override { return base::systemErrorText(code); }
};

}  // namespace

// The single instance is built on first use and lives until the program exits; callers borrow the
// reference and never free it.
Api& defaultApi() {
  static SystemApi api;
  return api;
}

}  // namespace display
