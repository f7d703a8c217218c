// Prints "loaded <path>" or "failed <error>" for LoadLibraryW(argv[1]).
#include <windows.h>

#include <cstdio>

// Loads the DLL named by its one argument and reports the path the loader resolved, exiting 0 when
// loaded, 1 when refused, 2 on wrong usage.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_library <dll>\n");
    return 2;
  }
  HMODULE module = LoadLibraryW(argv[1]);
  if (!module) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  char utf8[MAX_PATH * 3];
  // The length n leaves out the terminator, so none is written; one byte stays free for it.
  int len = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), utf8, sizeof utf8 - 1, nullptr, nullptr);
  utf8[len] = '\0';
  std::printf("loaded %s\n", utf8);
  return 0;
}
