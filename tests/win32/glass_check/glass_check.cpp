// Opens one flyout the way the shell asks for it (translucent, the card's
// rounded corners) and says how it came out, for
// tests/e2e/glass_fallback_test.sh and for trying on Windows itself:
//   path <how it draws>     "composition", or "window render target: " and
//                           the step of the GPU path that failed
//   exstyle-noredirection <yes|no>
//   backdrop <acrylic|blur-behind|opaque>
//                           the look the flyout reports it got
//   region <kind> <left> <top> <right> <bottom>
//                           the window region's box once made
//   drawn frames=<n>        frames the content was built for once shown
//   resized-region <kind> <left> <top> <right> <bottom>
//                           the region's box after the flyout grew by 40
//   frame <path> <n> <microseconds>
//                           with "frames": the mean time of n redraws (a
//                           report, never a verdict)
//   closed
// Exits 0 when the flyout opened and drew, whichever path it took.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/flyout_window.h"
#include "ui/glass_light.h"
#include "ui/toolkit/context.h"

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 300;
constexpr int kGrownHeight = 340;
constexpr int kBenchFrames = 5;  // a frame under Wine on a busy machine takes seconds
int gFrames = 0;

// A card like the panel's: its opaque gradient, the radius, the glass light.
void view(toolkit::Context& ctx) {
  ++gFrames;
  ctx.root().background(toolkit::Color::hex(0x00000000));
  ctx.beginColumn()
      .size(kWidth, kHeight)
      .radius(ui::kCardRadius)
      .clip()
      .gradient(155, toolkit::Color::hex(0x273948ff), toolkit::Color::hex(0x131f2fff))
      .paint([](toolkit::Painter& p, toolkit::Rect r) { ui::drawGlassLight(p, r); });
  ctx.text("glass check");
  ctx.end();
}

const char* regionKind(int kind) {
  switch (kind) {
    case NULLREGION: return "null";
    case SIMPLEREGION: return "simple";
    case COMPLEXREGION: return "complex";
  }
  return "none";
}

// `label` and the kind and box of `hwnd`'s window region.
void printRegion(const char* label, HWND hwnd) {
  RECT box{};
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  const int kind = probe ? GetWindowRgn(hwnd, probe) : ERROR;
  if (kind != ERROR) GetRgnBox(probe, &box);
  if (probe) DeleteObject(probe);
  std::printf("%s %s %ld %ld %ld %ld\n", label, regionKind(kind), box.left, box.top, box.right, box.bottom);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool bench = argc > 1 && std::wstring(argv[1]) == L"frames";
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;

  platform::win32::FlyoutHost host;
  host.anchorBounds = [] { return platform::Bounds{1800, 1050, 24, 24}; };
  host.displayNearest = [](int, int) { return platform::Display{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}; };
  platform::FlyoutOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.focusable = false;  // never closes itself on losing activation
  options.translucent = true;
  options.cornerRadius = ui::kCardRadius;
  options.content = view;
  auto made = platform::win32::createFlyoutWindow(std::move(host), std::move(options));
  if (!made) {
    std::printf("create failed: %s\n", made.error().message().c_str());
    return 1;
  }
  std::shared_ptr<platform::Flyout> flyout = *made;
  flyout->setTitle("Vexo Glass Check");
  HWND hwnd = platform::win32::windowOf(*flyout);
  const std::string path = platform::win32::drawingPathOf(*flyout);
  std::printf("path %s\n", path.c_str());
  std::printf("exstyle-noredirection %s\n",
              (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_NOREDIRECTIONBITMAP) ? "yes" : "no");

  std::printf("backdrop %s\n", std::string(platform::backdropName(flyout->backdrop())).c_str());
  printRegion("region", hwnd);

  flyout->show();
  UpdateWindow(hwnd);
  std::printf("drawn frames=%d\n", gFrames);
  const bool drew = gFrames > 0;
  // The panel grows as its content settles: the region follows.
  flyout->setSize(kWidth, kGrownHeight);
  printRegion("resized-region", hwnd);

  if (bench) {
    LARGE_INTEGER freq, start, end;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kBenchFrames; ++i) {
      flyout->invalidate();
      UpdateWindow(hwnd);
    }
    QueryPerformanceCounter(&end);
    const double us = double(end.QuadPart - start.QuadPart) * 1e6 / double(freq.QuadPart) / kBenchFrames;
    std::printf("frame %s %d %.0f\n", path == "composition" ? "composition" : "window-render-target", kBenchFrames, us);
  }

  flyout->close();
  std::printf("closed\n");
  CoUninitialize();
  return drew ? 0 : 1;
}
