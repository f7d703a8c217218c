// What the start-up benchmark asks of a running program, from a second
// process as the system would. Windows are found by their title; a visible
// one first (a tray program may have hidden windows of the same title).
//   bench_probe redraw <title> <seconds>  forced redraws, one after the other,
//                                         for that long: "redraws <n> microseconds <total>"
//   bench_probe memory <title>            "private <bytes> pagefile <bytes> working-set <bytes>"
//                                         (GetProcessMemoryInfo of the owner)
//   bench_probe regions <title>           the owner's committed memory as Windows sees it, a
//                                         line per region: "<base> <size> private|image|mapped"
//                                         in hex, with the file of an image or a mapped view
//   bench_probe threads <title>           the owner's threads, a line each: "<id> <start
//                                         address> <its module> <stack base> <TEB>"
//   bench_probe end-session <title>       the log-off messages, as Windows ends a
//                                         tray program: a clean quit
// Exit status 1 with a line on standard error when the window is missing.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Top-level windows titled `title`, the visible ones first.
std::vector<HWND> windowsTitled(const wchar_t* title) {
  struct Search {
    const wchar_t* title;
    std::vector<HWND> visible, hidden;
  } search{title, {}, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        wchar_t text[256];
        GetWindowTextW(hwnd, text, 256);
        if (std::wcscmp(text, s->title) == 0) (IsWindowVisible(hwnd) ? s->visible : s->hidden).push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  search.visible.insert(search.visible.end(), search.hidden.begin(), search.hidden.end());
  return search.visible;
}

long long micros() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return count.QuadPart * 1000000 / frequency.QuadPart;
}

int redraw(HWND hwnd, double seconds) {
  long long start = micros(), end = start + static_cast<long long>(seconds * 1e6), now = start;
  long long count = 0;
  // RDW_UPDATENOW sends the WM_PAINT and waits for it: one frame per call.
  while (now < end) {
    if (!RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW)) break;
    ++count;
    now = micros();
  }
  std::printf("redraws %lld microseconds %lld\n", count, now - start);
  return count > 0 ? 0 : 1;
}

// The process behind the window, opened to read its memory; null (and said
// why) when it cannot be.
HANDLE openProcessOf(HWND hwnd, DWORD& pid) {
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) std::fprintf(stderr, "bench_probe: cannot open process %lu (error %lu)\n", pid, GetLastError());
  return process;
}

int memory(HWND hwnd) {
  DWORD pid = 0;
  HANDLE process = openProcessOf(hwnd, pid);
  if (!process) return 1;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  BOOL ok = GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  CloseHandle(process);
  if (!ok) {
    std::fprintf(stderr, "bench_probe: GetProcessMemoryInfo failed (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("private %llu pagefile %llu working-set %llu\n", static_cast<unsigned long long>(counters.PrivateUsage),
              static_cast<unsigned long long>(counters.PagefileUsage),
              static_cast<unsigned long long>(counters.WorkingSetSize));
  return 0;
}

int regions(HWND hwnd) {
  DWORD pid = 0;
  HANDLE process = openProcessOf(hwnd, pid);
  if (!process) return 1;
  MEMORY_BASIC_INFORMATION info{};
  for (auto* at = static_cast<char*>(nullptr); VirtualQueryEx(process, at, &info, sizeof info) == sizeof info;
       at = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State != MEM_COMMIT) continue;
    const char* type = info.Type == MEM_IMAGE ? "image" : info.Type == MEM_MAPPED ? "mapped" : "private";
    wchar_t file[MAX_PATH] = L"";
    if (info.Type != MEM_PRIVATE) GetMappedFileNameW(process, info.BaseAddress, file, MAX_PATH);
    std::printf("%p %llx %s %ls\n", info.BaseAddress, static_cast<unsigned long long>(info.RegionSize), type, file);
  }
  CloseHandle(process);
  return 0;
}

// NtQueryInformationThread's classes used here, and the record of the first.
constexpr int kThreadBasicInformation = 0;
constexpr int kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
struct ThreadBasics {
  LONG exitStatus;
  void* teb;
  void* clientId[2];
  ULONG_PTR affinity;
  LONG priority, basePriority;
};

int threads(HWND hwnd) {
  DWORD pid = 0;
  HANDLE process = openProcessOf(hwnd, pid);
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (!process || !query || snap == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "bench_probe: cannot list the threads of process %lu (error %lu)\n", pid, GetLastError());
    return 1;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    void* start = nullptr;
    ThreadBasics basics{};
    if (HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)) {
      query(thread, kThreadStartAddress, &start, sizeof start, nullptr);
      query(thread, kThreadBasicInformation, &basics, sizeof basics, nullptr);
      CloseHandle(thread);
    }
    NT_TIB tib{};
    if (basics.teb) ReadProcessMemory(process, basics.teb, &tib, sizeof tib, nullptr);
    wchar_t file[MAX_PATH] = L"";
    if (start) GetMappedFileNameW(process, start, file, MAX_PATH);
    std::printf("%lu %p %ls %p %p\n", entry.th32ThreadID, start, file, tib.StackBase, basics.teb);
  }
  CloseHandle(snap);
  CloseHandle(process);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_probe redraw|memory|regions|threads|end-session <title> [seconds]\n");
    return 2;
  }
  std::wstring command = argv[1];
  std::vector<HWND> found = windowsTitled(argv[2]);
  if (found.empty()) {
    std::fprintf(stderr, "bench_probe: no window titled \"%ls\"\n", argv[2]);
    return 1;
  }
  if (command == L"redraw") return redraw(found.front(), argc > 3 ? std::wcstod(argv[3], nullptr) : 2.0);
  if (command == L"memory") return memory(found.front());
  if (command == L"regions") return regions(found.front());
  if (command == L"threads") return threads(found.front());
  if (command == L"end-session") {
    for (HWND hwnd : found) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
      SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    }
    return 0;
  }
  std::fprintf(stderr, "bench_probe: unknown command\n");
  return 2;
}
