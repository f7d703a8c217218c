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
//
// When VEXO_TEST_MONITOR_LOG names a file, every load appends "load <path>"
// to it, so a test can tell which copy of the DLL a process took, and every
// accepted write appends "set <code> <value>" (code in hex, value decimal),
// so a test can tell what the monitor was sent.
//
// Covers: GetNumberOfPhysicalMonitorsFromHMONITOR, GetPhysicalMonitorsFromHMONITOR,
// DestroyPhysicalMonitors, GetVCPFeatureAndVCPFeatureReply, SetVCPFeature,
// GetCapabilitiesStringLength, CapabilitiesRequestAndCapabilitiesReply.
// Leaves out: every other dxva2 export (vexo binds none of them).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Code {
  bool listed = false;
  bool fails = false;
  long current = 0;
  long maximum = 0;
  long offset = 0;
};

struct VirtualMonitor {
  bool loaded = false;
  std::wstring description = L"Virtual DDC Monitor";
  DWORD physical = 1;
  Code codes[256];
  std::string capabilities;
  bool hasCapabilities = false;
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
VirtualMonitor monitor;
bool open[kMaxHandles];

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
  }
}

// Loads the description once; without one the monitor answers nothing.
VirtualMonitor& virtualMonitor() {
  if (monitor.loaded) return monitor;
  monitor.loaded = true;
  std::wstring path = env(L"VEXO_TEST_MONITOR");
  FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
  if (!f) {
    monitor.physical = 0;
    return monitor;
  }
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#') parseLine(monitor, line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && line[0] != '#') parseLine(monitor, line);
  std::fclose(f);
  return monitor;
}

bool validHandle(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= kHandleBase && v < kHandleBase + kMaxHandles && open[v - kHandleBase];
}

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

// "set 10 70": what the monitor was sent, before its own offset is applied.
void logSet(BYTE code, DWORD value) {
  char line[32];
  int len = std::snprintf(line, sizeof line, "set %02X %lu\n", code, static_cast<unsigned long>(value));
  appendLog(line, static_cast<DWORD>(len));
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
  VirtualMonitor& m = virtualMonitor();
  if (m.physical == 0) return fail(ERROR_GEN_FAILURE);
  *count = m.physical;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI GetPhysicalMonitorsFromHMONITOR(HMONITOR monitor, DWORD count, PhysicalMonitor* out) {
  std::lock_guard<std::mutex> lock(mu);
  VirtualMonitor& m = virtualMonitor();
  if (!monitor || !out || count != m.physical || count > kMaxHandles) return fail(ERROR_INVALID_PARAMETER);
  DWORD handed = 0;
  for (DWORD slot = 0; slot < kMaxHandles && handed < count; ++slot) {
    if (open[slot]) continue;
    open[slot] = true;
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
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h)) return fail(ERROR_INVALID_HANDLE);
  const Code& c = virtualMonitor().codes[code];
  if (!c.listed || c.fails) return fail(ERROR_GEN_FAILURE);  // the monitor did not answer
  if (type) *type = 0;                                       // MC_SET_PARAMETER
  if (current) *current = static_cast<DWORD>(c.current);
  if (maximum) *maximum = static_cast<DWORD>(c.maximum);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI SetVCPFeature(HANDLE h, BYTE code, DWORD value) {
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h)) return fail(ERROR_INVALID_HANDLE);
  Code& c = virtualMonitor().codes[code];
  if (!c.listed || c.fails) return fail(ERROR_GEN_FAILURE);
  logSet(code, value);
  long stored = static_cast<long>(value) + c.offset;
  c.current = stored < 0 ? 0 : stored > c.maximum ? c.maximum : stored;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI GetCapabilitiesStringLength(HANDLE h, DWORD* length) {
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h) || !length) return fail(ERROR_INVALID_PARAMETER);
  VirtualMonitor& m = virtualMonitor();
  if (!m.hasCapabilities) return fail(ERROR_GEN_FAILURE);
  *length = static_cast<DWORD>(m.capabilities.size() + 1);  // with its terminating zero
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI CapabilitiesRequestAndCapabilitiesReply(HANDLE h, LPSTR buffer, DWORD length) {
  std::lock_guard<std::mutex> lock(mu);
  if (!validHandle(h) || !buffer) return fail(ERROR_INVALID_PARAMETER);
  VirtualMonitor& m = virtualMonitor();
  if (!m.hasCapabilities) return fail(ERROR_GEN_FAILURE);
  if (length < m.capabilities.size() + 1) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, m.capabilities.c_str(), m.capabilities.size() + 1);
  return TRUE;
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
