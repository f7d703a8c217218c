// A dxva2.dll of our own for the end-to-end tests under Wine: one virtual
// physical monitor behind every display handle, answering the VCP and
// capabilities calls from a small text file named by VEXO_TEST_MONITOR.
//
//   # comment
//   description Virtual DDC Monitor   the PHYSICAL_MONITOR description
//   physical 2                        physical monitors reported (default 1)
//   vcp 10 65 100                     code (hex), current, maximum
//   fail 62                           reads and writes of this code fail
//   offset 10 -3                      the monitor keeps written+delta (clamped)
//   capabilities (prot(monitor)...)   the rest of the line is the string
//   asleep Z:\tmp\asleep              no answer while this file exists
//   wake 10 30                        on waking from that, code 10 is at 30
//   refuse-writes                     reads are answered, every write fails
//   hold Z:\tmp\hold                  while this file exists, reads, writes and
//                                     capabilities requests wait (logging
//                                     "held <call> <display>" once each), as
//                                     a slow monitor's do
//   display 2                         the lines below are display 2's only
//
// Each display (by its GDI name, \\.\DISPLAY<n>) has a monitor of its own,
// starting from the lines before any "display" line and then its section's,
// so a write to one display never reads back on another.
//
// An asleep monitor stands for one still waking or switched off: its
// physical monitors are still handed out, as Windows does, but every VCP and
// capabilities call fails as on a monitor without DDC/CI. The file is looked
// at on each call, so a test puts the monitor to sleep and wakes it from
// outside, in every process at once. A process's first answered call after
// it found the monitor asleep finds the "wake" values, as from a monitor that
// resets itself when it comes back.
//
// When VEXO_TEST_MONITOR_LOG names a file, every load appends "load <path>"
// to it, so a test can tell which copy of the DLL a process took, and every
// accepted write appends "set <code> <value> <display>" (code in hex, value
// decimal, display as DISPLAY<n>), so a test can tell what each monitor was
// sent. A write that fails logs "asleep-set ..." (sent to an asleep monitor)
// or "refused-set ..." (refuse-writes) with the same fields; a process that
// finds a monitor asleep logs "sleep <display>", and "wake <display>" at its
// first answered call after that.
//
// Covers: GetNumberOfPhysicalMonitorsFromHMONITOR, GetPhysicalMonitorsFromHMONITOR,
// DestroyPhysicalMonitors, GetVCPFeatureAndVCPFeatureReply, SetVCPFeature,
// GetCapabilitiesStringLength, CapabilitiesRequestAndCapabilitiesReply.
// Leaves out: every other dxva2 export (vexo binds none of them).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Code {
  bool listed = false;
  bool fails = false;
  long current = 0;
  long maximum = 0;
  long offset = 0;
  bool resetsOnWake = false;
  long wakeValue = 0;
};

struct VirtualMonitor {
  std::wstring description = L"Virtual DDC Monitor";
  DWORD physical = 1;
  Code codes[256];
  std::string capabilities;
  bool hasCapabilities = false;
  std::wstring hold;        // the gate's file; empty: none
  std::wstring asleepFile;  // "" when it never sleeps
  bool refusesWrites = false;
};

// One display's monitor; every physical handle of the display shares it.
struct Display {
  std::string name;  // "DISPLAY2"; "?" for a handle GetMonitorInfoW does not know
  VirtualMonitor monitor;
  bool slept = false;  // found asleep since its last answered call
};

#pragma pack(push, 1)
struct PhysicalMonitor {  // PHYSICAL_MONITOR
  HANDLE handle;
  WCHAR description[128];
};
#pragma pack(pop)
static_assert(sizeof(PhysicalMonitor) == 264);

constexpr uintptr_t kHandleBase = 0x5D0C0000;  // handles we hand out
constexpr DWORD kMaxHandles = 64;

std::mutex mu;
bool loaded = false;
bool described = false;          // VEXO_TEST_MONITOR named a readable file
std::vector<std::string> lines;  // the description, comments left out
std::vector<Display> displays;   // in the order first asked about
bool open[kMaxHandles];
size_t owner[kMaxHandles];  // handle slot → index into displays

std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

void parseLine(VirtualMonitor& m, const std::string& line) {
  size_t space = line.find(' ');
  std::string key = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  unsigned code = 0;
  long a = 0, b = 0;
  if (key == "description") {
    m.description.assign(rest.begin(), rest.end());  // ASCII is enough here
  } else if (key == "physical") {
    m.physical = static_cast<DWORD>(std::strtoul(rest.c_str(), nullptr, 10));
  } else if (key == "vcp" && std::sscanf(rest.c_str(), "%x %ld %ld", &code, &a, &b) == 3 && code < 256) {
    m.codes[code].listed = true;
    m.codes[code].current = a;
    m.codes[code].maximum = b;
  } else if (key == "fail" && std::sscanf(rest.c_str(), "%x", &code) == 1 && code < 256) {
    m.codes[code].fails = true;
  } else if (key == "offset" && std::sscanf(rest.c_str(), "%x %ld", &code, &a) == 2 && code < 256) {
    m.codes[code].offset = a;
  } else if (key == "capabilities") {
    m.capabilities = rest;
    m.hasCapabilities = true;
  } else if (key == "asleep" && !rest.empty()) {
    wchar_t path[MAX_PATH];
    int n = MultiByteToWideChar(CP_UTF8, 0, rest.c_str(), static_cast<int>(rest.size()), path, MAX_PATH);
    m.asleepFile.assign(path, n > 0 ? n : 0);
  } else if (key == "wake" && std::sscanf(rest.c_str(), "%x %ld", &code, &a) == 2 && code < 256) {
    m.codes[code].resetsOnWake = true;
    m.codes[code].wakeValue = a;
  } else if (key == "refuse-writes") {
    m.refusesWrites = true;
  } else if (key == "hold" && !rest.empty()) {
    wchar_t path[MAX_PATH];
    int n = MultiByteToWideChar(CP_UTF8, 0, rest.c_str(), static_cast<int>(rest.size()), path, MAX_PATH);
    m.hold.assign(path, n > 0 ? n : 0);
  }
}

// Reads the description once; without one no display has a monitor.
void load() {
  if (loaded) return;
  loaded = true;
  std::wstring path = env(L"VEXO_TEST_MONITOR");
  FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
  if (!f) return;
  described = true;
  std::string line;
  auto keep = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    line.clear();
  };
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      keep();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  keep();
  std::fclose(f);
}

// The common lines, then those of the display's own section.
VirtualMonitor describe(const std::string& name) {
  VirtualMonitor m;
  if (!described) {
    m.physical = 0;
    return m;
  }
  bool mine = true;
  for (const std::string& line : lines) {
    if (line.rfind("display ", 0) == 0) {
      mine = name == "DISPLAY" + line.substr(8);
      continue;
    }
    if (mine) parseLine(m, line);
  }
  return m;
}

// The display behind an HMONITOR, its monitor made on first use.
size_t displayOf(HMONITOR monitor) {
  load();
  std::string name = "?";
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const wchar_t* device = info.szDevice;
    if (std::wcsncmp(device, L"\\\\.\\", 4) == 0) device += 4;
    name.assign(device, device + std::wcslen(device));  // ASCII
  }
  for (size_t i = 0; i < displays.size(); ++i)
    if (displays[i].name == name) return i;
  displays.push_back({name, describe(name)});
  return displays.size() - 1;
}

bool validHandle(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= kHandleBase && v < kHandleBase + kMaxHandles && open[v - kHandleBase];
}

// The display a valid handle was handed out for.
Display& displayOf(HANDLE h) { return displays[owner[reinterpret_cast<uintptr_t>(h) - kHandleBase]]; }

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void appendLog(const char* line, DWORD len) {
  std::wstring log = env(L"VEXO_TEST_MONITOR_LOG");
  if (log.empty()) return;
  HANDLE f = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, line, len, &written, nullptr);
  CloseHandle(f);
}

void logLoad(HMODULE self) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  char line[MAX_PATH * 3 + 8] = "load ";
  int len = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), line + 5, MAX_PATH * 3, nullptr, nullptr);
  line[5 + len] = '\n';
  appendLog(line, static_cast<DWORD>(6 + len));
}

// "set 10 70 DISPLAY2": what that display's monitor was sent, before its own
// offset is applied; "asleep-set" or "refused-set" for a write that failed.
void logSet(const char* what, BYTE code, DWORD value, const std::string& display) {
  char line[112];
  int len = std::snprintf(line, sizeof line, "%s %02X %lu %.40s\n", what, code, static_cast<unsigned long>(value),
                          display.c_str());
  appendLog(line, static_cast<DWORD>(len));
}

void logState(const char* state, const std::string& display) {
  char line[64];
  int len = std::snprintf(line, sizeof line, "%s %.40s\n", state, display.c_str());
  appendLog(line, static_cast<DWORD>(len));
}

// Whether the display's monitor is asleep now; waking from it resets the
// codes that have a "wake" value.
bool asleep(Display& d) {
  VirtualMonitor& m = d.monitor;
  if (m.asleepFile.empty()) return false;
  if (GetFileAttributesW(m.asleepFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!d.slept) logState("sleep", d.name);
    d.slept = true;
    return true;
  }
  if (d.slept) {
    for (Code& c : m.codes)
      if (c.resetsOnWake) c.current = c.wakeValue;
    logState("wake", d.name);
  }
  d.slept = false;
  return false;
}

// Waits while the monitor's hold file exists, outside the lock so that
// other displays' monitors answer meanwhile; "held <call> <display>" once.
void gate(HANDLE h, const std::string& call) {
  std::wstring hold;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (!validHandle(h)) return;
    Display& d = displayOf(h);
    hold = d.monitor.hold;
    name = d.name;
  }
  if (hold.empty()) return;
  bool logged = false;
  while (GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!logged) {
      std::string line = "held " + call + " " + name + "\n";
      appendLog(line.c_str(), static_cast<DWORD>(line.size()));
      logged = true;
    }
    Sleep(20);
  }
}

std::string hex(BYTE code) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", code);
  return text;
}

}  // namespace

// The exports carry dxva2's own names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) logLoad(self);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI GetNumberOfPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD* count) {
  std::lock_guard<std::mutex> lock(mu);
  if (!monitor || !count) return fail(ERROR_INVALID_PARAMETER);
  const VirtualMonitor& m = displays[displayOf(monitor)].monitor;
  if (m.physical == 0) return fail(ERROR_GEN_FAILURE);
  *count = m.physical;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD count, PhysicalMonitor* out) {
  std::lock_guard<std::mutex> lock(mu);
  if (!monitor || !out) return fail(ERROR_INVALID_PARAMETER);
  size_t display = displayOf(monitor);
  const VirtualMonitor& m = displays[display].monitor;
  if (count != m.physical || count > kMaxHandles) return fail(ERROR_INVALID_PARAMETER);
  DWORD handed = 0;
  for (DWORD slot = 0; slot < kMaxHandles && handed < count; ++slot) {
    if (open[slot]) continue;
    open[slot] = true;
    owner[slot] = display;
    out[handed].handle = reinterpret_cast<HANDLE>(kHandleBase + slot);
    lstrcpynW(out[handed].description, m.description.c_str(), 128);
    ++handed;
  }
  return handed == count ? TRUE : fail(ERROR_NOT_ENOUGH_MEMORY);
}

__declspec(dllexport) BOOL WINAPI DestroyPhysicalMonitors(DWORD count, PhysicalMonitor* monitors) {
  std::lock_guard<std::mutex> lock(mu);
  if (!monitors) return fail(ERROR_INVALID_PARAMETER);
  BOOL ok = TRUE;
  for (DWORD i = 0; i < count; ++i) {
    if (!validHandle(monitors[i].handle)) {
      ok = FALSE;
      continue;
    }
    open[reinterpret_cast<uintptr_t>(monitors[i].handle) - kHandleBase] = false;
  }
  return ok ? TRUE : fail(ERROR_INVALID_HANDLE);
}

__declspec(dllexport) BOOL WINAPI
    GetVCPFeatureAndVCPFeatureReply(HANDLE h, BYTE code, DWORD* type, DWORD* current, DWORD* maximum) {
  gate(h, "get " + hex(code));
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h)) return fail(ERROR_INVALID_HANDLE);
  Display& d = displayOf(h);
  if (asleep(d)) return fail(ERROR_GEN_FAILURE);
  const Code& c = d.monitor.codes[code];
  if (!c.listed || c.fails) return fail(ERROR_GEN_FAILURE);  // the monitor did not answer
  if (type) *type = 0;                                       // MC_SET_PARAMETER
  if (current) *current = static_cast<DWORD>(c.current);
  if (maximum) *maximum = static_cast<DWORD>(c.maximum);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI SetVCPFeature(HANDLE h, BYTE code, DWORD value) {
  gate(h, "set " + hex(code) + " " + std::to_string(value));
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h)) return fail(ERROR_INVALID_HANDLE);
  Display& d = displayOf(h);
  if (asleep(d)) {
    logSet("asleep-set", code, value, d.name);
    return fail(ERROR_GEN_FAILURE);
  }
  Code& c = d.monitor.codes[code];
  if (!c.listed || c.fails) return fail(ERROR_GEN_FAILURE);
  if (d.monitor.refusesWrites) {
    logSet("refused-set", code, value, d.name);
    return fail(ERROR_GEN_FAILURE);
  }
  logSet("set", code, value, d.name);
  long stored = static_cast<long>(value) + c.offset;
  c.current = stored < 0 ? 0 : stored > c.maximum ? c.maximum : stored;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI GetCapabilitiesStringLength(HANDLE h, DWORD* length) {
  gate(h, "capabilities-length");
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h) || !length) return fail(ERROR_INVALID_PARAMETER);
  Display& d = displayOf(h);
  if (asleep(d)) return fail(ERROR_GEN_FAILURE);
  const VirtualMonitor& m = d.monitor;
  if (!m.hasCapabilities) return fail(ERROR_GEN_FAILURE);
  *length = static_cast<DWORD>(m.capabilities.size() + 1);  // with its terminating zero
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI CapabilitiesRequestAndCapabilitiesReply(HANDLE h, LPSTR buffer, DWORD length) {
  gate(h, "capabilities");
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h) || !buffer) return fail(ERROR_INVALID_PARAMETER);
  Display& d = displayOf(h);
  if (asleep(d)) return fail(ERROR_GEN_FAILURE);
  const VirtualMonitor& m = d.monitor;
  if (!m.hasCapabilities) return fail(ERROR_GEN_FAILURE);
  if (length < m.capabilities.size() + 1) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, m.capabilities.c_str(), m.capabilities.size() + 1);
  return TRUE;
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
