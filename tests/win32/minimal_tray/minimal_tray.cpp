// The least a tray program does, measured beside vexo.exe so that Wine's own
// share of each figure shows: a notification-area icon, and on a left click
// on it a plain pop-up window (title "Minimal", 360 x 480) that a Direct2D
// target clears on every paint (with --gdi: a GDI FillRect and no Direct2D
// at all, to tell Direct2D's cost from the window's); a key other than Esc
// changes the shade and paints again (the benchmark's content-changing
// frame); Esc or a second click closes it; the end of the session
// (WM_ENDSESSION to the icon's window, "Minimal tray") quits. It writes the
// same trace as vexo.exe when VEXO_TRACE names a file ("tray-added", "click"
// as the icon's callback arrives, "input 5" per key, "frame <microseconds>
// <width> <height> <changed>").
#include <windows.h>

#include <d2d1.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iterator>

namespace {

constexpr UINT kMsgNotify = WM_APP + 1;
constexpr const wchar_t* kTrayClass = L"local.vexo.minimal.tray";
constexpr const wchar_t* kWindowClass = L"local.vexo.minimal.window";
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kInputKey = 5;  // vexo.exe's trace kind for a key

std::FILE* trace = nullptr;
bool gdi = false;
ID2D1Factory* factory = nullptr;
ID2D1HwndRenderTarget* target = nullptr;
HWND popup = nullptr;
bool lighter = false;  // flipped by each key
int painted = -1;      // the shade of the latest frame, -1 before the first

// `details` the first `count` of them.
void mark(const char* event, int count = 0, const int64_t* details = nullptr) {
  if (!trace) return;
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  long long micros = ((int64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochTicks) / 10;
  std::fprintf(trace, "%lld %s", micros, event);
  for (int i = 0; i < count; ++i) std::fprintf(trace, " %lld", static_cast<long long>(details[i]));
  std::fputc('\n', trace);
  std::fflush(trace);
}

int64_t micros() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return count.QuadPart * 1000000 / frequency.QuadPart;
}

void paint(HWND hwnd) {
  int64_t began = micros();
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  const float shade = lighter ? 0.2f : 0.12f;
  if (gdi) {
    HBRUSH brush = CreateSolidBrush(RGB(int(shade * 255), int(shade * 255), int(shade * 255 + 5)));
    FillRect(ps.hdc, &ps.rcPaint, brush);
    DeleteObject(brush);
  } else if (target) {
    target->BeginDraw();
    target->Clear(D2D1::ColorF(shade, shade, shade + 0.02f));
    if (target->EndDraw() == HRESULT(D2DERR_RECREATE_TARGET)) {
      target->Release();
      target = nullptr;
    }
  }
  EndPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int64_t frame[] = {micros() - began, client.right, client.bottom, painted != int(lighter) ? 1 : 0};
  painted = int(lighter);
  mark("frame", 4, frame);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: {
      mark("input", 1, &kInputKey);
      if (wp == VK_ESCAPE) {
        DestroyWindow(hwnd);
      } else {
        lighter = !lighter;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_DESTROY:
      if (target) target->Release();
      target = nullptr;
      popup = nullptr;
      painted = -1;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void toggle() {
  if (popup) {
    DestroyWindow(popup);
    return;
  }
  popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kWindowClass, L"Minimal", WS_POPUP, 100, 100, 360, 480,
                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!popup) return;
  if (!gdi && !factory) D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory);
  if (factory) {
    RECT rect;
    GetClientRect(popup, &rect);
    factory->CreateHwndRenderTarget(
        D2D1::RenderTargetProperties(),
        D2D1::HwndRenderTargetProperties(popup, D2D1::SizeU(rect.right - rect.left, rect.bottom - rect.top)), &target);
  }
  ShowWindow(popup, SW_SHOW);
  SetForegroundWindow(popup);
}

LRESULT CALLBACK trayProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kMsgNotify:
      if (LOWORD(lp) == WM_LBUTTONUP) {
        mark("click");
        toggle();
      }
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      if (wp) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: {
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof data;
      data.hWnd = hwnd;
      data.uID = 1;
      Shell_NotifyIconW(NIM_DELETE, &data);
      PostQuitMessage(0);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  gdi = std::wcsstr(commandLine, L"--gdi") != nullptr;
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VEXO_TRACE", path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) trace = _wfopen(path, L"ab");

  WNDCLASSW tray{};
  tray.lpfnWndProc = trayProc;
  tray.hInstance = instance;
  tray.lpszClassName = kTrayClass;
  WNDCLASSW window{};
  window.lpfnWndProc = windowProc;
  window.hInstance = instance;
  window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window.lpszClassName = kWindowClass;
  if (!RegisterClassW(&tray) || !RegisterClassW(&window)) return 1;
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"Minimal tray", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
  if (!hwnd) return 1;

  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kMsgNotify;
  data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpynW(data.szTip, L"Minimal", static_cast<int>(std::size(data.szTip)));
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return 1;
  mark("tray-added");

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (factory) factory->Release();
  return 0;
}
