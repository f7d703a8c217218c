/*
 * Turns monitor geometry reported in physical pixels into DIP rectangles and answers which display
 * is primary, nearest a point or under the pointer. Rectangles pass through monitorScale and
 * scaled, so each is divided by one monitor's scale, origin included. The nearest-display search
 * runs on those converted bounds, while the pointer lookup stays in pixels and returns only a
 * name.
 */
#include "platform/win32/displays.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/text.h"

namespace platform::win32 {

namespace {

// GetDpiForMonitor lives in shcore, which Windows 7 lacks: bound by name,
// from the system directory only.
using GetDpiForMonitorFn = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// The lookup runs once, on the first call; a failure is kept as null too, and monitorScale then
// falls back to the screen DC.
GetDpiForMonitorFn* getDpiForMonitor() {
  static GetDpiForMonitorFn* fn = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore) return static_cast<GetDpiForMonitorFn*>(nullptr);
    return reinterpret_cast<GetDpiForMonitorFn*>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  return fn;
}

int toDip(LONG pixels, double scale) { return static_cast<int>(std::lround(pixels / scale)); }

Bounds scaled(const RECT& r, double scale) {
  // Edges are rounded and the size is their difference, so rectangles sharing a pixel edge still
  // share it in DIPs. At scale 1.5, 100 to 200 becomes 67 to 133, width 66; rounding the width
  // itself would give 67 and end at 134.
  int left = toDip(r.left, scale), top = toDip(r.top, scale);
  return {left, top, toDip(r.right, scale) - left, toDip(r.bottom, scale) - top};
}

Display displayOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
  double scale = monitorScale(monitor);
  return {scaled(info.rcMonitor, scale), scaled(info.rcWork, scale)};
}

BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<Display>*>(list)->push_back(displayOf(monitor));
  return TRUE;
}

// Squared distance from the point to the rectangle; 0 inside.
double distance(const Bounds& b, int x, int y) {
  // Right and bottom edges are exclusive: with x 0 and width 1920, point 1919 gives 0 and 1920
  // gives 1.
  double dx = x < b.x ? b.x - x : x >= b.x + b.width ? x - (b.x + b.width - 1) : 0;
  double dy = y < b.y ? b.y - y : y >= b.y + b.height ? y - (b.y + b.height - 1) : 0;
  return dx * dx + dy * dy;
}

}  // namespace

double monitorScale(HMONITOR monitor) {
  UINT dpiX = 0, dpiY = 0;
  if (GetDpiForMonitorFn* fn = getDpiForMonitor();
      fn && monitor && SUCCEEDED(fn(monitor, kEffectiveDpi, &dpiX, &dpiY)) && dpiX)
    return dpiX / 96.0;
  // Without shcore there is one system DPI.
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

Bounds toDips(const RECT& rect) { return scaled(rect, monitorScale(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST))); }

Display primaryDisplay() { return displayOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

std::string displayUnderPointer() {
  POINT at{};
  if (!GetCursorPos(&at)) return {};
  MONITORINFOEXW info{};
  // The larger size is what makes GetMonitorInfoW fill szDevice.
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONULL);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
  return base::utf16ToUtf8(reinterpret_cast<const char16_t*>(info.szDevice));
}

Display displayNearest(int x, int y) {
  std::vector<Display> displays;
  EnumDisplayMonitors(nullptr, nullptr, &collect, reinterpret_cast<LPARAM>(&displays));
  const Display* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const Display& d : displays) {
    double dist = distance(d.bounds, x, y);
    // Strictly less, so on a tie the display enumerated first wins.
    if (dist < bestDistance) {
      best = &d;
      bestDistance = dist;
    }
  }
  return best ? *best : primaryDisplay();
}

}  // namespace platform::win32
